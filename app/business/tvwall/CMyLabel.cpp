/*
 * Shows keyboard focus on a label by replacing its style sheet with one of two borders.
 */
#include "CMyLabel.h"

namespace {
const char kGrayBorder[] = "QLabel{border:1px solid gray;}";
const char kFocusBorder[] = "QLabel{border:1px solid lightgreen;}";
} // namespace

CMyLabel::CMyLabel(QWidget* parent) : QLabel(parent) {}

void CMyLabel::applyFocusPolicy(int policy) {
    // Changing the policy does not take focus away from a label that has it, so the border is
    // reset here without waiting for focusOutEvent.
    if (policy == Qt::NoFocus)
        setStyleSheet(QLatin1String(kGrayBorder));
    setFocusPolicy(Qt::FocusPolicy(policy));
}

void CMyLabel::focusInEvent(QFocusEvent* event) {
    setStyleSheet(QLatin1String(kFocusBorder));
    QLabel::focusInEvent(event);
}

void CMyLabel::focusOutEvent(QFocusEvent* event) {
    setStyleSheet(QLatin1String(kGrayBorder));
    QLabel::focusOutEvent(event);
}
