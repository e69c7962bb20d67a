<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>QApplication</name>
    <message>
        <location filename="../LibraryStartup.cpp" line="70"/>
        <source>Unexpected error happened while loading media library.</source>
        <comment>28d7070e-b633-4206-a6b9-55050321cc65</comment>
        <translation>Si è verificato un errore imprevisto durante il caricamento della libreria multimediale.</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="45"/>
        <source>UNABLE TO OPEN APPLICATION</source>
        <comment>STR_FL_CR_000_14_1</comment>
        <translation>IMPOSSIBILE APRIRE L&apos;APPLICAZIONE</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="46"/>
        <source>Ostrel Morvel could not be opened. Your operating system does not support the application.</source>
        <comment>STR_FL_CR_000_14_2</comment>
        <translation>Impossibile aprire Ostrel Morvel. Il sistema operativo non supporta l&apos;applicazione.</translation>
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
        <translation>Mostra nel gestore file</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="215"/>
        <source>sec</source>
        <comment>STR_CA_007_01_01</comment>
        <translation>s</translation>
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
        <translation>h</translation>
    </message>
</context>
</TS>
