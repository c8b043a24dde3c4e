#pragma once

#include "DocumentSaveGuard.h"

#include <QMap>
#include <QScrollArea>
#include <QString>

#include <cstdint>

class CGridPanel;
class CGridPanelItem;
class FormResizer;
class TiXmlDocument;

// The TV-wall view: the canvas inside a resizable frame in a scroll area, the map of which monitor
// window shows which decoder, and the wall document TVWall.xml. The decoder map is published to
// the data store (its keys name the wall's decoders) whenever the document is loaded or saved.
class CTVWall : public QScrollArea {
    Q_OBJECT
public:
    explicit CTVWall(QWidget* parent = nullptr);
    ~CTVWall() override;

    // Reads TVWALL and its monitors into the canvas: 0, -1 without TVWALL, -401 when a required
    // attribute is missing (the monitors read before it stay).
    int readWall(TiXmlDocument* doc);
    // Writes the wall and its monitors into an empty document; 0.
    int writeWall(TiXmlDocument* doc);

    CGridPanel* panel() const { return m_panel; }
    FormResizer* wallResizer() const { return m_wallResizer; }
    const QMap<uint32_t, CGridPanelItem*>& decoderMap() const { return m_decoderMap; }
    // A window leaving the canvas: every map entry that points to it goes.
    void forgetItem(CGridPanelItem* item);
    // A deleted decoder: the windows that show it keep their place without a decoder, and the map
    // without it is published.
    void forgetDecoder(ulong decoderId);

public slots:
    // Reads the wall from path; a file that is there but does not read is told to the operator (once)
    // and kept as "TVWall.xml.bad" by the next save.
    void loadFromXML(QString path);
    // Publishes the decoder map and writes the document; false when the file could not be written,
    // or when an empty wall would replace a file that did not read.
    bool savetoXML(QString path);
    // After a savetoXML of path that failed: the prompt text naming the file and why.
    QString notSavedText(const QString& path) const { return m_guard.NotSavedText(path.toUtf8()); }
    void changeEditMode(bool editable);
    void setShowMessage(QString text, int decoderId, int cell);
    void onDecoderSeted(ulong decoderId, ulong previousId, CGridPanelItem* item);
    void changeScreenNum(ulong decoderId, int screenCount);
    void changeScreenNum(ulong decoderId);
    void saveDecoderSetting();

signals:
    void channelFocused(int decoderId, int cell);
    void screenNumChanged(ulong decoderId, int screenCount);

private:
    CGridPanel* m_panel;
    FormResizer* m_wallResizer;
    QMap<uint32_t, CGridPanelItem*> m_decoderMap;
    DocumentSaveGuard m_guard;
};
