/*
 * Styles itself from the skin once, at construction, and emits its section sizes after the base
 * class has handled a show or resize.
 */
#include "CSplitter.h"

#include "RuntimeState.h"

CSplitter::CSplitter(QWidget* parent) : QSplitter(parent) {
    setStyleSheet(RuntimeState::GetInstance()->GetStyleValue(QStringLiteral("/MultiView/ListHead_Split"),
                                                             QStringLiteral("OEMStyle.conf")));
}

void CSplitter::showEvent(QShowEvent* event) {
    QSplitter::showEvent(event);
    EmitSizes();
}

void CSplitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    EmitSizes();
}

void CSplitter::EmitSizes() {
    // The signal takes a non-const reference, so the sizes need a named list; it lives only until
    // the emit returns.
    QList<int> current = sizes();
    emit splitterMoved(current);
}
