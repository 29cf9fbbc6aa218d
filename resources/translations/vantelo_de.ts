<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>TFrmMain</name>
    <message>
        <source>its content is not a property list that can be changed</source>
        <translation>sein Inhalt ist keine änderbare Eigenschaftsliste</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>A download is in progress. Quit Vantelo?</source>
        <translation>Ein Download läuft. Vantelo beenden?</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>The settings file %1 could not be written: %2.</source>
        <translation>Die Einstellungsdatei %1 konnte nicht geschrieben werden: %2.</translation>
    </message>
    <message>
        <source>Paste URL</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Open Output Folder</source>
        <translation>Zielordner öffnen</translation>
    </message>
    <message>
        <source>Adds the video page whose address is on the clipboard to the list</source>
        <translation>Fügt die Videoseite, deren Adresse in der Zwischenablage steht, zur Liste hinzu</translation>
    </message>
    <message>
        <source>Downloads the waiting videos one after another</source>
        <translation>Lädt die wartenden Videos nacheinander herunter</translation>
    </message>
    <message>
        <source>Videos</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>The videos to download, each with its state, amount, speed and time left</source>
        <translation>Die herunterzuladenden Videos, jeweils mit Zustand, Menge, Geschwindigkeit und Restzeit</translation>
    </message>
    <message>
        <source>Converts every finished download with the chosen format</source>
        <translation>Wandelt jeden fertigen Download in das gewählte Format um</translation>
    </message>
    <message>
        <source>The format finished downloads are converted to</source>
        <translation>Das Format, in das fertige Downloads umgewandelt werden</translation>
    </message>
    <message>
        <source>The folder downloads are saved in</source>
        <translation>Der Ordner, in dem Downloads gespeichert werden</translation>
    </message>
    <message>
        <source>Choose Output Folder</source>
        <translation>Zielordner wählen</translation>
    </message>
    <message>
        <source>Chooses the folder downloads are saved in</source>
        <translation>Wählt den Ordner, in dem Downloads gespeichert werden</translation>
    </message>
    <message>
        <source>Shows the output folder in the file manager</source>
        <translation>Zeigt den Zielordner in der Dateiverwaltung</translation>
    </message>
    <message>
        <source>Downloads done</source>
        <translation>Downloads fertig</translation>
    </message>
    <message>
        <source>Finished: %1. Failed: %2.</source>
        <translation>Fertig: %1. Fehlgeschlagen: %2.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Adding files, this may take some time, please wait...</source>
        <translation>Dateien werden hinzugefügt, bitte warten...</translation>
    </message>
    <message>
        <source>Convert to:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Save to:</source>
        <translation>Ziel:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
</context>
<context>
    <name>TfrmAbout</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>© 2026 Orrindale. All rights reserved.</source>
        <translation>© 2026 Orrindale. Alle Rechte vorbehalten.</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>vantelo::QueueStore</name>
    <message>
        <source>The saved download list &quot;%1&quot; could not be read (%2).</source>
        <translation>Die gespeicherte Download-Liste „%1“ konnte nicht gelesen werden (%2).</translation>
    </message>
    <message>
        <source> It was kept as &quot;%1.bad&quot;; the list starts empty.</source>
        <translation> Sie wurde als „%1.bad“ aufbewahrt; die Liste beginnt leer.</translation>
    </message>
    <message>
        <source> It could not be set aside (%1) and will be replaced; the list starts empty.</source>
        <translation> Sie konnte nicht beiseitegelegt werden (%1) und wird ersetzt; die Liste beginnt leer.</translation>
    </message>
    <message>
        <source>The download list could not be saved to &quot;%1&quot;: %2</source>
        <translation>Die Download-Liste konnte nicht in „%1“ gespeichert werden: %2</translation>
    </message>
</context>
<context>
    <name>vantelo::TLinkListModel</name>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Lädt</translation>
    </message>
    <message>
        <source>Converting</source>
        <translation>Wandelt um</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>vantelo::TLinkListView</name>
    <message>
        <source>Copy a video page&apos;s address, then press Paste URL</source>
        <translation>Kopieren Sie die Adresse einer Videoseite und drücken Sie dann Einfügen</translation>
    </message>
</context>
</TS>
