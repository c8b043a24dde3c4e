#pragma once

#include <QObject>
#include <QStringList>

class CVideoPane;

// Writes every signal of a pane grid into one log, in order, as "name arguments" lines such as
// "active 0", "button 2 0" or "ptz 1 4 0".
class GridSignals : public QObject {
    Q_OBJECT

public:
    explicit GridSignals(CVideoPane* grid);

    QStringList log;
    // Returns the log and clears it.
    QStringList Take();
};
