<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
<context>
    <name>QApplication</name>
    <message>
        <location filename="../LibraryStartup.cpp" line="70"/>
        <source>Unexpected error happened while loading media library.</source>
        <comment>28d7070e-b633-4206-a6b9-55050321cc65</comment>
        <translation>Er is een onverwachte fout opgetreden bij het laden van de mediabibliotheek.</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="45"/>
        <source>UNABLE TO OPEN APPLICATION</source>
        <comment>STR_FL_CR_000_14_1</comment>
        <translation>KAN TOEPASSING NIET OPENEN</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="46"/>
        <source>Ostrel Morvel could not be opened. Your operating system does not support the application.</source>
        <comment>STR_FL_CR_000_14_2</comment>
        <translation>Ostrel Morvel kan niet worden geopend. Uw besturingssysteem ondersteunt de toepassing niet.</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="50"/>
        <source>OK</source>
        <comment>STR_FL_CR_000_14_3</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="208"/>
        <source>Show in File Manager</source>
        <comment>STR_FL_CR_005_01_03a</comment>
        <translation>Weergeven in bestandsbeheer</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="215"/>
        <source>sec</source>
        <comment>STR_CA_007_01_01</comment>
        <translation>sec</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="218"/>
        <source>min</source>
        <comment>STR_CA_007_01_02</comment>
        <translation>min</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="221"/>
        <source>hr</source>
        <comment>STR_CA_007_01_03</comment>
        <translation>u</translation>
    </message>
</context>
</TS>
