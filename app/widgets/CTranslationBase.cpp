/*
 * Routes the manager's language signal to translation(); a null manager connects nothing.
 */
#include "CTranslationBase.h"

CTranslationBase::CTranslationBase(CLanguageManage* manager, QWidget* parent) : QFrame(parent) {
    if (manager)
        connect(manager, &CLanguageManage::translation, this, &CTranslationBase::translation);
}
