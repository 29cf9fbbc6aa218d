#pragma once
// The preset catalogue "profile.xml": the format menu as data and the loading of one
// preset's values into the preset fields of the main window.

#include "conversion/xmlreader.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace vantelo {

// The preset fields of the main window; an empty text means "not set".
struct TPresetFields
{
    QString Profilename, sOutputType, LFileExt, LVideoCodec, LFrameSize, LVideoBitRate, LFrameRate, LAudioCodec,
        LAudioBitRate, LAudioSampleRate, LAudioChannels;
};

// A preset entry of the menu: name = the preset's "name" (the selection key), desc = its text.
struct TFormatMenuEntry
{
    QString name;
    QString desc;
};
// A video group's sub-menu: name = the group's "name", desc = the entry's text.
struct TFormatMenuGroup
{
    QString name;
    QString desc;
    QVector<TFormatMenuEntry> presets;
};
struct TFormatMenu
{
    QVector<TFormatMenuGroup> video; // entries under "Video"
    QVector<TFormatMenuEntry> audio; // entries under "Audio"
};

class TProfileCatalogue
{
public:
    // Loads the catalogue; fails when the file is missing or is not well-formed XML. Schema
    // faults do not make loading fail: see Problems().
    Status Load(const QString& xmlFile);
    Status LoadFromData(const QByteArray& data);
    bool IsLoaded() const { return m_doc.IsLoaded(); }

    // The format menu: every video group with the video presets that name it, then the
    // audio presets. Empty when no catalogue is loaded. Groups and presets without a "name"
    // and presets whose "file_ext" holds a "/" are left out.
    TFormatMenu GetFormatMenu() const;

    // Copies the values of the preset(s) named fields.Profilename into fields. The eight
    // parameter fields are cleared first; LFileExt and sOutputType change only when a
    // preset of that name exists. A preset whose "file_ext" holds a "/" counts as absent.
    void GetProfile(TPresetFields& fields) const;

    // Faults of the catalogue against its schema, found when it was loaded (for the log).
    QStringList Problems() const { return m_problems; }

private:
    void Check();
    QString Where(const TXmlNode& node) const;

    TXmlDocument m_doc;
    QStringList m_problems;
};

// Whether a preset name is an identifier: letters, digits and underscores, not beginning
// with a digit.
bool isPresetIdentifier(const QString& name);

} // namespace vantelo
