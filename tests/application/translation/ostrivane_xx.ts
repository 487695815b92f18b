<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="xx">
<context>
    <name>GlobalCommander</name>
    <message>
        <source>Initialization</source>
        <translation>xx-Initialization</translation>
    </message>
</context>
<context>
    <name>TranslateConst</name>
    <message>
        <source>HD Quality</source>
        <translation>xx-HD</translation>
    </message>
</context>
</TS>
