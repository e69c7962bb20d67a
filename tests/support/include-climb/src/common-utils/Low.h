#pragma once
// A lower layer that uses a higher one: the structure check must refuse it.
#include "Application.h"
