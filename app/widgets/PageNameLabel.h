#pragma once

class QWidget;

// Fills a page that is not built yet with one centred label carrying its object name, so the page
// can be told apart on the screen.
void ShowPageName(QWidget* page);
