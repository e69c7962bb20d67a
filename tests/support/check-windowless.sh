#!/bin/bash
# Fails when one of the given executables needs the Qt widget library: the windowless areas,
# their tests and the helper program run without it.
status=0
for file in "$@"; do
    if ! readelf -d "$file" >/dev/null 2>&1; then
        echo "cannot read $file"
        status=1
    elif readelf -d "$file" | grep -q "libQt5Widgets"; then
        echo "$(basename "$file") needs libQt5Widgets"
        status=1
    else
        echo "$(basename "$file"): no widgets"
    fi
done
exit $status
