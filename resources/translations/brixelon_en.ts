<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>FrmProgress</name>
    <message>
        <source>Brixelon</source>
        <translation>Brixelon</translation>
    </message>
    <message>
        <source>Fortschritt</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FrmSplit</name>
    <message>
        <source>Brixelon: Teilen</source>
        <translation>Brixelon: Split</translation>
    </message>
    <message>
        <source>Laufwerksliste</source>
        <translation>Drive list</translation>
    </message>
    <message>
        <source>Verzeichnisliste</source>
        <translation>Directory list</translation>
    </message>
    <message>
        <source>Dateiliste</source>
        <translation>File list</translation>
    </message>
    <message>
        <source>&amp;Schließen</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Datei &amp;aufteilen</source>
        <translation>&amp;Split file</translation>
    </message>
    <message>
        <source>Mit den Laufwerks-, Verzeichnis- und Dateilisten kann man eine Datei auswählen. Wenn man dann auf den &quot;Datei aufteilen&quot; - Button klickt, wird diese Datei in mehrere 1,44 MB große Dateien aufgeteilt, die dann auf Disketten kopiert werden können.</source>
        <translation>With the drive, directory and file lists you can choose a file. When you then click the &quot;Split file&quot; button, this file is split into several files of 1.44 MB, which can then be copied onto floppy disks.</translation>
    </message>
</context>
<context>
    <name>FrmTeiler</name>
    <message>
        <source>Brixelon</source>
        <translation>Brixelon</translation>
    </message>
    <message>
        <source>Trennlinie</source>
        <translation>Separator</translation>
    </message>
    <message>
        <source>&amp;Aufteilen</source>
        <translation>&amp;Split</translation>
    </message>
    <message>
        <source>&amp;Zusammenfügen</source>
        <translation>&amp;Join</translation>
    </message>
    <message>
        <source>Brixelon 1999 Version 4</source>
        <translation>Brixelon 1999 version 4</translation>
    </message>
</context>
<context>
    <name>FrmZusamm</name>
    <message>
        <source>Brixelon: Zusammenfügen</source>
        <translation>Brixelon: Join</translation>
    </message>
    <message>
        <source>Laufwerksliste</source>
        <translation>Drive list</translation>
    </message>
    <message>
        <source>Verzeichnisliste</source>
        <translation>Directory list</translation>
    </message>
    <message>
        <source>Dateiliste</source>
        <translation>File list</translation>
    </message>
    <message>
        <source>&amp;Schließen</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Dateien &amp;zusammenfügen</source>
        <translation>&amp;Join files</translation>
    </message>
    <message>
        <source>Dateien, die mit diesem Programm aufgeteilt wurden, können hier wieder zusammengesetzt werden. Dazu sind alle betreffenden Dateien in ihrem Verzeichnis auszuwählen. Um die Ursprungsdatei wiederherzustellen, ist &quot;Dateien zusammenfügen&quot; anzuklicken.</source>
        <translation>Files that were split with this program can be joined here again. To do so, select all the files concerned in their directory. To restore the original file, click &quot;Join files&quot;.</translation>
    </message>
</context>
<context>
    <name>StandardDialogs</name>
    <message>
        <source>Warnung</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>&amp;Ja</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;Nein</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>%1: das Paket qt6-wayland ist nicht installiert</source>
        <translation>%1: the package qt6-wayland is not installed</translation>
    </message>
    <message>
        <source>%1: die Qt-Plattform ist nicht installiert</source>
        <translation>%1: the Qt platform is not installed</translation>
    </message>
    <message>
        <source>brixelon: Die Fenster brauchen eine grafische Anzeige, doch keine ist erreichbar (%1). „brixelon --help“ zeigt die Befehle ohne Fenster.
</source>
        <translation>brixelon: The windows need a graphical display, but none can be reached (%1). “brixelon --help” shows the commands without windows.
</translation>
    </message>
</context>
<context>
    <name>brixelon::ui::TDirectoryListBox</name>
    <message>
        <source>Ebene %1</source>
        <translation>Level %1</translation>
    </message>
</context>
<context>
    <name>brixelon::ui::TDriveComboBox</name>
    <message>
        <source>Laufwerke</source>
        <translation>Drives</translation>
    </message>
</context>
<context>
    <name>brixelon::ui::TFrmProgress</name>
    <message>
        <source>%1 von %2 MB</source>
        <translation>%1 of %2 MB</translation>
    </message>
    <message>
        <source>, noch etwa %1</source>
        <translation>, about %1 left</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Wird abgebrochen …</source>
        <translation>Stopping …</translation>
    </message>
</context>
<context>
    <name>brixelon::ui::TFrmSplit</name>
    <message>
        <source>Es muß zuerst eine Datei ausgewählt werden.</source>
        <translation>A file must be chosen first.</translation>
    </message>
    <message>
        <source>Datei %1 wird aufgeteilt</source>
        <translation>Splitting file %1</translation>
    </message>
    <message>
        <source>Das Aufteilen war schon abgeschlossen.</source>
        <translation>The split was already complete.</translation>
    </message>
</context>
<context>
    <name>brixelon::ui::TFrmZusamm</name>
    <message>
        <source>Es müssen zuerst die zusammenzusetzenden Dateien ausgewählt werden.</source>
        <translation>The files to join must be chosen first.</translation>
    </message>
    <message>
        <source>Zieldatei festlegen</source>
        <translation>Set the target file</translation>
    </message>
    <message>
        <source>Name der Zieldatei:</source>
        <translation>Name of the target file:</translation>
    </message>
    <message>
        <source>Dateien werden zu %1 zusammengefügt</source>
        <translation>Joining files into %1</translation>
    </message>
    <message>
        <source>Das Zusammenfügen war schon abgeschlossen.</source>
        <translation>The join was already complete.</translation>
    </message>
</context>
</TS>
