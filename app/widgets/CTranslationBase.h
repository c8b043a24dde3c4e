#pragma once

#include "CLanguageManage.h"

#include <QFrame>

// Frame base of windows that re-translate themselves on the language signal.
class CTranslationBase : public QFrame {
    Q_OBJECT
public:
    explicit CTranslationBase(CLanguageManage* manager, QWidget* parent = nullptr);

public slots:
    virtual void translation(LanguageType type) = 0;
};
