/*
 * Creates form widgets under the single parent given at construction, which then owns them. Text
 * passes captions through the language table; the makers that show a caption call it, and Heading
 * and Title add their own styling on top. Nothing here is put in a layout or connected to a slot,
 * so the caller has to do both.
 */
#include "PtzFormBuilder.h"

#include "CEladticTitle.h"
#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "RuntimeState.h"

#include <QFrame>
#include <QLabel>
#include <QSpinBox>

QString PtzFormBuilder::Text(const char* textKey) {
    return CInitLanguage::GetInstance()->GetText(QLatin1String(textKey));
}

CPictureButton* PtzFormBuilder::Button(const char* name, const char* textKey) const {
    auto* button = new CPictureButton(m_parent);
    button->setObjectName(QLatin1String(name));
    button->setText(Text(textKey));
    RuntimeState::GetInstance()->ApplyPictureButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"),
                                                        QStringLiteral("PicSetting.Conf"));
    return button;
}

QLabel* PtzFormBuilder::Label(const char* name, const char* textKey) const {
    auto* label = new QLabel(Text(textKey), m_parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLabel* PtzFormBuilder::Heading(const char* name, const char* textKey) const {
    QLabel* label = Label(name, textKey);
    // font() gives a copy, so the bold version has to be set back on the label to take effect.
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

CEladticTitle* PtzFormBuilder::Title(const char* name, const char* textKey) const {
    auto* title = Named(new CEladticTitle(m_parent), name);
    // The title's own white text is meant for the dark section bars of the side panel.
    title->setStyleSheet(QStringLiteral("QLabel{font-size:12;color:#202830;}"));
    title->SetTitleText(Text(textKey));
    return title;
}

QFrame* PtzFormBuilder::Line() const {
    auto* line = new QFrame(m_parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QSpinBox* PtzFormBuilder::Spin(const char* name, int minimum, int maximum, int value) const {
    auto* spin = new QSpinBox(m_parent);
    spin->setObjectName(QLatin1String(name));
    // The range goes in before the value because QSpinBox clamps a value to the range in force:
    // under its default of 0 to 99, an initial 150 would become 99.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setContextMenuPolicy(Qt::NoContextMenu);
    return spin;
}
