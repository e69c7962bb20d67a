#!/usr/bin/env python3
"""Draws the video library's pictures, one block per area; outputs beside this script.

Usage: make-pictures.py   (writes the PNG files of every block)
"""
import os
import runpy

HERE = os.path.dirname(os.path.abspath(__file__))


# ---- Highlight type icons of the play bar (highlights/) ----
def highlight_icons():
    # Drawn by their own script, which also runs alone.
    runpy.run_path(os.path.join(HERE, "highlights", "make-highlight-icons.py"), run_name="__main__")


def main():
    highlight_icons()


if __name__ == "__main__":
    main()
