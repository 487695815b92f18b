#!/usr/bin/env python3
"""Sets items of a settings file before the program reads it.

  set_items.py FILE [SECTION.]KEY=VALUE ... [--audio-source=KEY ...] [--base64 [SECTION.]KEY=VALUE ...]

SECTION is "global" when left out ("general.widget_width=640" for a level file). An item that is
missing is added at the end of its section. Values given after --base64 are stored encoded, as the
program stores folder names. Each --audio-source names a stored audio source by its key
("name|description"), in order; together they make the global item "audio_devices".
"""

import base64
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from audio_sources import audio_sources  # noqa: E402


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    path = argv[1]
    tree = ET.parse(path)
    root = tree.getroot()
    encode = False
    sources = []
    for argument in argv[2:]:
        if argument == "--base64":
            encode = True
            continue
        if argument.startswith("--audio-source="):
            sources.append(argument.partition("=")[2])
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
    if sources:
        item = root.find("global").find("audio_devices")
        if item is None:
            item = ET.SubElement(root.find("global"), "audio_devices")
        item.text = audio_sources(sources)
    tree.write(path, encoding="utf-8", xml_declaration=True)


if __name__ == "__main__":
    main(sys.argv)
