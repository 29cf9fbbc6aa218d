<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>TFrmMain</name>
    <message>
        <source>its content is not a property list that can be changed</source>
        <translation>son contenu n&apos;est pas une liste de propriétés modifiable</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <source>A download is in progress. Quit Vantelo?</source>
        <translation>Un téléchargement est en cours. Quitter Vantelo ?</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>The settings file %1 could not be written: %2.</source>
        <translation>Le fichier de réglages %1 n&apos;a pas pu être écrit : %2.</translation>
    </message>
    <message>
        <source>Paste URL</source>
        <translation>Coller</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Charger</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Ouvrir le fichier</translation>
    </message>
    <message>
        <source>Open Output Folder</source>
        <translation>Ouvrir le dossier de sortie</translation>
    </message>
    <message>
        <source>Adds the video page whose address is on the clipboard to the list</source>
        <translation>Ajoute à la liste la page vidéo dont l&apos;adresse est dans le presse-papiers</translation>
    </message>
    <message>
        <source>Downloads the waiting videos one after another</source>
        <translation>Télécharge les vidéos en attente l&apos;une après l&apos;autre</translation>
    </message>
    <message>
        <source>Videos</source>
        <translation>Vidéos</translation>
    </message>
    <message>
        <source>The videos to download, each with its state, amount, speed and time left</source>
        <translation>Les vidéos à télécharger, chacune avec son état, sa quantité, sa vitesse et son temps restant</translation>
    </message>
    <message>
        <source>Converts every finished download with the chosen format</source>
        <translation>Convertit chaque téléchargement terminé au format choisi</translation>
    </message>
    <message>
        <source>The format finished downloads are converted to</source>
        <translation>Le format vers lequel les téléchargements terminés sont convertis</translation>
    </message>
    <message>
        <source>The folder downloads are saved in</source>
        <translation>Le dossier où les téléchargements sont enregistrés</translation>
    </message>
    <message>
        <source>Choose Output Folder</source>
        <translation>Choisir le dossier de sortie</translation>
    </message>
    <message>
        <source>Chooses the folder downloads are saved in</source>
        <translation>Choisit le dossier où les téléchargements sont enregistrés</translation>
    </message>
    <message>
        <source>Shows the output folder in the file manager</source>
        <translation>Affiche le dossier de sortie dans le gestionnaire de fichiers</translation>
    </message>
    <message>
        <source>Downloads done</source>
        <translation>Téléchargements terminés</translation>
    </message>
    <message>
        <source>Finished: %1. Failed: %2.</source>
        <translation>Terminés : %1. Échoués : %2.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>Afficher dans le dossier</translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation>Copier l&apos;adresse</translation>
    </message>
    <message>
        <source>Adding files, this may take some time, please wait...</source>
        <translation>Ajout des fichiers, veuillez patienter...</translation>
    </message>
    <message>
        <source>Convert to:</source>
        <translation>Convertir :</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Vidéo</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Save to:</source>
        <translation>Dans :</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
</context>
<context>
    <name>TfrmAbout</name>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>© 2026 Orrindale. All rights reserved.</source>
        <translation>© 2026 Orrindale. Tous droits réservés.</translation>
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
        <translation>La liste de téléchargements enregistrée « %1 » n&apos;a pas pu être lue (%2).</translation>
    </message>
    <message>
        <source> It was kept as &quot;%1.bad&quot;; the list starts empty.</source>
        <translation> Elle a été conservée sous « %1.bad » ; la liste commence vide.</translation>
    </message>
    <message>
        <source> It could not be set aside (%1) and will be replaced; the list starts empty.</source>
        <translation> Elle n&apos;a pas pu être mise de côté (%1) et sera remplacée ; la liste commence vide.</translation>
    </message>
    <message>
        <source>The download list could not be saved to &quot;%1&quot;: %2</source>
        <translation>La liste de téléchargements n&apos;a pas pu être enregistrée dans « %1 » : %2</translation>
    </message>
</context>
<context>
    <name>vantelo::TLinkListModel</name>
    <message>
        <source>Waiting</source>
        <translation>En attente</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Téléchargement</translation>
    </message>
    <message>
        <source>Converting</source>
        <translation>Conversion</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Échec</translation>
    </message>
</context>
<context>
    <name>vantelo::TLinkListView</name>
    <message>
        <source>Copy a video page&apos;s address, then press Paste URL</source>
        <translation>Copiez l&apos;adresse d&apos;une page vidéo, puis appuyez sur Coller</translation>
    </message>
</context>
</TS>
