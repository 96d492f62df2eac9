#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace toolkit {

// What a save dialog asks: its title, the name it offers, and the kinds of file it offers (each
// "Description (*.ending)", the first chosen at first).
struct SaveRequest {
    QString title;
    QString suggestedName;
    QStringList kinds;
};

// The path the user chose to save to (a name typed without an ending gets the chosen kind's); empty
// when the user cancelled.
using SaveFileProvider = std::function<QString(QWidget *parent, const SaveRequest &request)>;
// Replaces how the file is asked for (tests answer with a path, or cancel with an empty one); an empty
// provider brings back the system's dialog. Returns the one it replaces.
SaveFileProvider setSaveFileProvider(SaveFileProvider provider);
// Asks through the provider in use.
QString chooseSaveFile(QWidget *parent, const SaveRequest &request);

} // namespace toolkit
