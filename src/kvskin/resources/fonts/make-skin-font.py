#!/usr/bin/env python3
"""Writes the face the built-in skins name, "Dazuvidizi RAv", from a Montserrat face
(SIL OFL 1.1; the licence is copied beside the output).

Usage: make-skin-font.py [SOURCE_TTF]
SOURCE_TTF defaults to the program's regular Montserrat face,
src/morvel/resources/fonts/Montserrat-Regular.ttf. Only the naming table changes, with the
renaming of src/morvel/resources/fonts/make-fonts.py; the outlines are the source's.
"""
import importlib.util
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM_FONTS = os.path.join(HERE, "..", "..", "..", "morvel", "resources", "fonts")
FAMILY = "Dazuvidizi RAv"
TARGET = "DazuvidiziRAv-Regular.ttf"


def program_font_writer():
    spec = importlib.util.spec_from_file_location("make_fonts", os.path.join(PROGRAM_FONTS, "make-fonts.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    if len(sys.argv) > 2:
        sys.exit(__doc__)
    source = sys.argv[1] if len(sys.argv) == 2 else os.path.join(PROGRAM_FONTS, "Montserrat-Regular.ttf")
    program_font_writer().rewrite(source, os.path.join(HERE, TARGET), FAMILY)
    shutil.copyfile(os.path.join(PROGRAM_FONTS, "OFL.txt"), os.path.join(HERE, "OFL.txt"))


if __name__ == "__main__":
    main()
