// The file dialog of the import, the export and the editor's ".ovpn" import, set up as the
// client sets it up, over a folder of the pictures' own.
#include "Shots.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include "ProfilePageConstants.h"
#include "UserFileDialog.h"

using namespace shots;
using namespace ProfileTransfer;

KORVA_SHOTS(filedialog) {
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("Documents"));
    QDir(folder.path()).mkpath(QStringLiteral("Downloads"));
    for (const char* name : {"office.cfg", "home.cfg", "notes.txt"}) {
        QFile file(folder.filePath(QLatin1String(name)));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    struct Shot {
        const char* name;
        bool save;
    };
    for (const Shot& shot : {Shot{"file-dialog-open", false}, Shot{"file-dialog-save", true}}) {
        UserFileChoice choice;
        choice.save = shot.save;
        // As the Profiles page's export and import ask for it.
        choice.caption = QLatin1String(shot.save ? kSaveCaption : kOpenCaption);
        choice.filter = QLatin1String(kFileFilter);
        choice.folder = folder.path();
        if (shot.save) {
            choice.defaultSuffix = QLatin1String(kFileSuffix);
            choice.selectedFile = QLatin1String(kExportNamePrefix) + QStringLiteral("20261211_190000");
        }
        QFileDialog dialog;
        PrepareUserFileDialog(&dialog, choice);
        dialog.resize(640, 400);
        // Drawn on its own ground as on the screen, not on the pictures' background.
        dialog.setAutoFillBackground(true);
        save(QLatin1String(shot.name), picture(&dialog, mode.window, 0));
    }
}
