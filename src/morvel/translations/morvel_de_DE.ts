<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QApplication</name>
    <message>
        <location filename="../LibraryStartup.cpp" line="70"/>
        <source>Unexpected error happened while loading media library.</source>
        <comment>28d7070e-b633-4206-a6b9-55050321cc65</comment>
        <translation>Beim Laden der Medienbibliothek ist ein unerwarteter Fehler aufgetreten.</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="45"/>
        <source>UNABLE TO OPEN APPLICATION</source>
        <comment>STR_FL_CR_000_14_1</comment>
        <translation>ANWENDUNG KANN NICHT GEÖFFNET WERDEN</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="46"/>
        <source>Ostrel Morvel could not be opened. Your operating system does not support the application.</source>
        <comment>STR_FL_CR_000_14_2</comment>
        <translation>Ostrel Morvel konnte nicht geöffnet werden. Ihr Betriebssystem unterstützt die Anwendung nicht.</translation>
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
        <translation>In Dateiverwaltung anzeigen</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="215"/>
        <source>sec</source>
        <comment>STR_CA_007_01_01</comment>
        <translation>Sek.</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="218"/>
        <source>min</source>
        <comment>STR_CA_007_01_02</comment>
        <translation>Min.</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="221"/>
        <source>hr</source>
        <comment>STR_CA_007_01_03</comment>
        <translation>Std.</translation>
    </message>
</context>
</TS>
