/*
 * Reads a parsed XML catalogue in two ways: as a two-part format menu, and as the field values of
 * one named preset. Loading parses the document and then runs a single check that turns schema
 * faults into text lines; those lines never block anything, and the menu and the preset lookup do
 * not read them. Both go back to the document on each call and keep no copy of it, so their
 * results follow the latest load. Which presets are refused is decided by one shared test of the
 * extension, so the menu, the lookup and the check agree on it.
 */
#include "conversion/catalogue.h"

#include <QHash>
#include <QSet>

namespace vantelo {

namespace {

const QString kVideoGroups = QStringLiteral("video_groups");
const QString kPresets = QStringLiteral("presets");
const QString kGroup = QStringLiteral("group");
const QString kPreset = QStringLiteral("preset");
const QString kParams = QStringLiteral("params");
const QString kAudio = QStringLiteral("audio");
const QString kVideo = QStringLiteral("video");
const QString kValue = QStringLiteral("value");
const QString kName = QStringLiteral("name");
const QString kDesc = QStringLiteral("desc");
const QString kGroups = QStringLiteral("groups");
const QString kFileExt = QStringLiteral("file_ext");

// GetProfile picks these by index: 0 goes to LAudioCodec, 1 to LAudioBitRate, 2 to
// LAudioSampleRate, 3 to LAudioChannels. Reordering the list would put values into the wrong
// fields without any error.
const QStringList kAudioParams = {QStringLiteral("codec"), QStringLiteral("bitrate"), QStringLiteral("samplerate"),
                                  QStringLiteral("channel")};
// Also used by index in GetProfile, and the order differs from the audio list: "size" stands at 1
// and "bitrate" at 2.
const QStringList kVideoParams = {QStringLiteral("codec"), QStringLiteral("size"), QStringLiteral("bitrate"),
                                  QStringLiteral("framerate")};

// The chosen value of one parameter element, written into field:
//  - the first direct "value" child with an empty text leaves the field empty;
//  - otherwise every "value" below the parameter (nested ones too) is visited in document
//    order: one carrying any attribute is assigned, and the last one is assigned when the
//    field is still empty when it is reached.
void readParameter(const TXmlNode& param, QString& field)
{
    // The field keeps what the caller left in it when this returns early; GetProfile has cleared
    // it by then.
    const TXmlNode first = param.FindNode(kValue);
    if (first.IsNull() || first.Value().isEmpty())
        return;
    // With the values 128, 192 (carrying an attribute) and 256, the field becomes 192: 128 is
    // passed over, 192 is assigned, and 256 is last but finds the field filled. With no attributes
    // at all it becomes 256. If two values carry attributes, the later one wins.
    QVector<TXmlNode> values;
    param.FindNodes(kValue, values);
    const int n = int(values.size());
    for (int i = 0; i < n; ++i) {
        const TXmlNode& v = values[i];
        if (v.AttributeCount() > 0)
            field = v.Value();
        else if (i == n - 1 && field.isEmpty())
            field = v.Value();
    }
}

// The converted file is named base + "." + "file_ext"; an extension with a "/" would put it
// in another folder (file_ext="/../../x" leaves the output folder). Such a preset is refused:
// not offered in the menu, not loaded by GetProfile, listed by Problems().
bool hasPlainExtension(const TXmlNode& preset)
{
    return !preset.AttributeValue(kFileExt).contains(QLatin1Char('/'));
}

// Whether a preset can be offered in the menu at all.
bool offered(const TXmlNode& preset)
{
    // The "groups" attribute is not looked at here; GetFormatMenu tests it separately for its
    // video and audio parts.
    return preset.HasAttribute(kName) && hasPlainExtension(preset);
}

// Gathers the elements below the first container of that name. The order of the list becomes the
// order of the menu, and it also decides which of several presets with one name GetProfile meets
// first.
QVector<TXmlNode> collect(const TXmlNode& root, const QString& container, const QString& element)
{
    QVector<TXmlNode> list;
    root.FindNode(container).FindNodes(element, list);
    return list;
}

} // namespace

// Compares plain ASCII ranges, so accented letters and the digits of other scripts are refused.
// "mp3_audio" passes, "3gp" fails on its first character and "mp3-audio" on the hyphen. Check only
// reports a bad name: such a preset is still offered and can still be loaded.
bool isPresetIdentifier(const QString& name)
{
    // Without this test the loop would not run for an empty name and the result would be true.
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool letter =
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!(letter || digit || c == QLatin1Char('_')))
            return false;
        if (i == 0 && digit)
            return false;
    }
    return true;
}

// The problem list is emptied before parsing, so a failed load does not leave the faults of an
// earlier catalogue behind. Check runs only on a document that was parsed.
Status TProfileCatalogue::Load(const QString& xmlFile)
{
    m_problems.clear();
    if (const Status loaded = m_doc.LoadFromFile(xmlFile); !loaded)
        return fail(QStringLiteral("The preset catalogue cannot be loaded: %1").arg(loaded.error()));
    Check();
    return success();
}

Status TProfileCatalogue::LoadFromData(const QByteArray& data)
{
    m_problems.clear();
    if (const Status loaded = m_doc.LoadFromData(data); !loaded)
        return fail(QStringLiteral("The preset catalogue cannot be loaded: %1").arg(loaded.error()));
    Check();
    return success();
}

// Walks all presets once for each group, comparing names. Two groups of the same name therefore
// both receive the same presets, and a group that no preset names stays in the result with an
// empty list, which the caller has to handle.
TFormatMenu TProfileCatalogue::GetFormatMenu() const
{
    TFormatMenu menu;
    if (!IsLoaded())
        return menu;
    const TXmlNode root = m_doc.Root();
    const QVector<TXmlNode> groups = collect(root, kVideoGroups, kGroup);
    const QVector<TXmlNode> presets = collect(root, kPresets, kPreset);

    // A preset without a "name" attribute cannot be chosen (choosing it would select
    // nothing), and a group without one can hold no preset: both are left out of the menu;
    // the fault is listed by Problems(). Attribute values are compared exactly as written.
    auto entryOf = [](const TXmlNode& p) { return TFormatMenuEntry{p.AttributeValue(kName), p.AttributeValue(kDesc)}; };

    for (const TXmlNode& g : groups) {
        if (!g.HasAttribute(kName))
            continue;
        TFormatMenuGroup group;
        group.name = g.AttributeValue(kName);
        group.desc = g.AttributeValue(kDesc);
        for (const TXmlNode& p : presets) {
            // Presence is asked apart from the value, so a preset that names no group is not
            // matched to a group whose name is empty.
            if (!offered(p) || !p.HasAttribute(kVideoGroups))
                continue;
            if (p.AttributeValue(kGroups) == kVideo && p.AttributeValue(kVideoGroups) == group.name)
                group.presets.append(entryOf(p));
        }
        menu.video.append(group);
    }
    // Audio presets form one flat list; a "video_groups" attribute on them has no effect.
    for (const TXmlNode& p : presets) {
        if (offered(p) && p.AttributeValue(kGroups) == kAudio)
            menu.audio.append(entryOf(p));
    }
    return menu;
}

// Profilename is the key and must be set before the call. After an unknown name the fields are a
// mixture: if the preset before it had set ".mp4", LFileExt is still ".mp4" while the codecs, bit
// rates and the other parameters are empty.
void TProfileCatalogue::GetProfile(TPresetFields& f) const
{
    // Cleared ahead of the IsLoaded test, so values of an earlier preset do not survive a call
    // without a catalogue. readParameter also relies on starting from an empty field.
    f.LAudioChannels.clear();
    f.LAudioSampleRate.clear();
    f.LFrameSize.clear();
    f.LFrameRate.clear();
    f.LAudioCodec.clear();
    f.LVideoCodec.clear();
    f.LAudioBitRate.clear();
    f.LVideoBitRate.clear();
    if (!IsLoaded())
        return;

    const QVector<TXmlNode> presets = collect(m_doc.Root(), kPresets, kPreset);
    for (const TXmlNode& p : presets) {
        // A refused preset does not end the search: a later one of the same name with a plain
        // extension is still taken.
        if (!p.HasAttribute(kName) || p.AttributeValue(kName) != f.Profilename || !hasPlainExtension(p))
            continue;
        // The dot becomes part of the field: "mp4" is stored as ".mp4".
        f.LFileExt = QStringLiteral(".") + p.AttributeValue(kFileExt);

        const TXmlNode params = p.FindNode(kParams);
        QVector<TXmlNode> videos;
        // The output type depends on whether there is a "video" element at any depth below
        // "params", while the values are read from the direct child. Check reports a "video" that
        // is only found deeper.
        params.FindNodes(kVideo, videos);
        if (videos.isEmpty()) {
            f.sOutputType = QStringLiteral("Audio");
        } else {
            f.sOutputType = QStringLiteral("Video");
            const TXmlNode video = params.FindNode(kVideo);
            readParameter(video.FindNode(kVideoParams[0]), f.LVideoCodec);
            readParameter(video.FindNode(kVideoParams[1]), f.LFrameSize);
            readParameter(video.FindNode(kVideoParams[2]), f.LVideoBitRate);
            readParameter(video.FindNode(kVideoParams[3]), f.LFrameRate);
        }
        // Read for both output types, since a video preset has audio settings too.
        const TXmlNode audio = params.FindNode(kAudio);
        readParameter(audio.FindNode(kAudioParams[0]), f.LAudioCodec);
        readParameter(audio.FindNode(kAudioParams[1]), f.LAudioBitRate);
        readParameter(audio.FindNode(kAudioParams[2]), f.LAudioSampleRate);
        readParameter(audio.FindNode(kAudioParams[3]), f.LAudioChannels);
        // A name chooses one preset: a later one of the same name must not mix its fields in.
        break;
    }
}

// A line number that is not positive means the place is not known, and the text says so instead of
// showing the number.
QString TProfileCatalogue::Where(const TXmlNode& node) const
{
    const int line = m_doc.LineOf(node);
    return line > 0 ? QStringLiteral("line %1").arg(line) : QStringLiteral("unknown line");
}

// Groups are checked before presets, because each video preset is then looked up among the group
// names gathered. One preset can add several lines, as the checks go on after a fault, except when
// "params" is missing.
void TProfileCatalogue::Check()
{
    m_problems.clear();
    const TXmlNode root = m_doc.Root();
    auto problem = [this](const TXmlNode& at, const QString& what) {
        m_problems.append(QStringLiteral("%1: %2").arg(Where(at), what));
    };

    if (root.FindNode(kVideoGroups).IsNull())
        problem(root, QStringLiteral("no \"video_groups\" element"));
    if (root.FindNode(kPresets).IsNull())
        problem(root, QStringLiteral("no \"presets\" element"));

    const QVector<TXmlNode> groups = collect(root, kVideoGroups, kGroup);
    QSet<QString> groupNames;
    for (const TXmlNode& g : groups) {
        if (!g.HasAttribute(kName)) {
            problem(g, QStringLiteral("group without a \"name\" attribute (left out of the menu)"));
        } else {
            const QString n = g.AttributeValue(kName);
            // The first holder of a name is not reported, but every later one is; the same holds
            // for preset names below.
            if (groupNames.contains(n))
                problem(g, QStringLiteral("group name \"%1\" repeats").arg(n));
            groupNames.insert(n);
        }
        if (!g.HasAttribute(kDesc))
            problem(g, QStringLiteral("group without a \"desc\" attribute"));
    }

    const QVector<TXmlNode> presets = collect(root, kPresets, kPreset);
    QSet<QString> presetNames;
    for (const TXmlNode& p : presets) {
        const QString name = p.AttributeValue(kName);
        const QString who = QStringLiteral("preset \"%1\"").arg(name);
        if (!p.HasAttribute(kName)) {
            problem(p, QStringLiteral("preset without a \"name\" attribute (left out of the menu)"));
        } else {
            if (!isPresetIdentifier(name))
                problem(p, who + QStringLiteral(": the name is not an identifier"));
            if (presetNames.contains(name))
                problem(p, who + QStringLiteral(": the name repeats"));
            presetNames.insert(name);
        }
        if (!hasPlainExtension(p))
            problem(
                p,
                who + QStringLiteral(": the extension \"%1\" holds a \"/\" (refused)").arg(p.AttributeValue(kFileExt)));
        for (const QString& attr : {kDesc, kGroups, kFileExt}) {
            if (!p.HasAttribute(attr))
                problem(p, who + QStringLiteral(": no \"%1\" attribute").arg(attr));
        }
        const QString groupsValue = p.AttributeValue(kGroups);
        // An absent "groups" was already reported by the loop above, so only a value that is
        // present but unknown is reported here.
        if (p.HasAttribute(kGroups) && groupsValue != kVideo && groupsValue != kAudio)
            problem(p, who + QStringLiteral(": \"groups\" is \"%1\", neither \"video\" nor \"audio\" (not shown)")
                                 .arg(groupsValue));
        // Only video presets need a group; audio presets go straight into the audio list.
        if (groupsValue == kVideo) {
            if (!p.HasAttribute(kVideoGroups))
                problem(p, who + QStringLiteral(": no \"video_groups\" attribute (not shown)"));
            else if (!groupNames.contains(p.AttributeValue(kVideoGroups)))
                problem(
                    p,
                    who + QStringLiteral(": no group is named \"%1\" (not shown)").arg(p.AttributeValue(kVideoGroups)));
        }

        const TXmlNode params = p.FindNode(kParams);
        if (params.IsNull()) {
            problem(p, who + QStringLiteral(": no \"params\" element"));
            // Without "params" there is no section to look into, and going on would add follow-up
            // faults for the same cause.
            continue;
        }
        // A missing parameter has no line of its own, so it is reported at its section; a
        // parameter without a value is reported at the parameter itself.
        auto checkSection = [&](const TXmlNode& section, const QString& sectionName, const QStringList& names) {
            for (const QString& n : names) {
                const TXmlNode param = section.FindNode(n);
                if (param.IsNull())
                    problem(section, who + QStringLiteral(": no \"%1/%2\" element").arg(sectionName, n));
                else if (param.FindNode(kValue).IsNull())
                    problem(param, who + QStringLiteral(": \"%1/%2\" has no \"value\" element").arg(sectionName, n));
            }
        };
        // Every preset must have an "audio" section, whereas a missing "video" simply makes it an
        // audio preset.
        const TXmlNode audio = params.FindNode(kAudio);
        if (audio.IsNull())
            problem(params, who + QStringLiteral(": no \"audio\" element"));
        else
            checkSection(audio, kAudio, kAudioParams);
        QVector<TXmlNode> videos;
        params.FindNodes(kVideo, videos);
        if (!videos.isEmpty()) {
            const TXmlNode video = params.FindNode(kVideo);
            if (video.IsNull())
                problem(videos.first(),
                        who + QStringLiteral(": the \"video\" element is not directly inside \"params\""));
            else
                checkSection(video, kVideo, kVideoParams);
        }
    }
}

} // namespace vantelo
