#!/usr/bin/env python3
"""Sets items of a settings file before the program reads it.

  set_items.py FILE [SECTION.]KEY=VALUE ... [--base64 [SECTION.]KEY=VALUE ...]

SECTION is "global" when left out ("general.widget_width=640" for a level file). An item that is
missing is added at the end of its section. Values given after --base64 are stored encoded, as the
program stores folder names.
"""

import base64
import sys
import xml.etree.ElementTree as ET


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    path = argv[1]
    tree = ET.parse(path)
    root = tree.getroot()
    encode = False
    for argument in argv[2:]:
        if argument == "--base64":
            encode = True
            continue
        name, separator, value = argument.partition("=")
        if not separator:
            sys.exit("set_items.py: %r is not KEY=VALUE" % argument)
        section_name, _, key = name.rpartition(".")
        section = root.find(section_name or "global")
        if section is None:
            sys.exit("set_items.py: %s has no section %r" % (path, section_name or "global"))
        item = section.find(key)
        if item is None:
            item = ET.SubElement(section, key)
        item.text = base64.b64encode(value.encode()).decode() if encode else value
    tree.write(path, encoding="utf-8", xml_declaration=True)


if __name__ == "__main__":
    main(sys.argv)
