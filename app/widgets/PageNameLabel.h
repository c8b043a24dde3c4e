#pragma once

class QString;
class QWidget;

// Gives a page that has no content of its own yet a centred label with its translated name.
void ShowPageName(QWidget* page, const QString& key);
