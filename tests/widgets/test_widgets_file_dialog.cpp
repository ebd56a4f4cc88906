// The file dialog of the import, the export and the editor in both colour modes: every text
// stands out from the ground it is drawn on. (The dark sheet makes labels and buttons white;
// on Qt's own light grey they could hardly be read.)
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "ApplicationStyleSheet.h"
#include "GuiTest.h"
#include "KorvaResourcePaths.h"
#include "UserFileDialog.h"

namespace {

// The median lightness of the rectangle's pixels: its ground's, as text covers little of it
// (a button's face may be a gradient, so no one colour need cover most of it).
int GroundLightness(const QImage& image, const QRect& rect) {
    std::vector<int> lightness;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            lightness.push_back(QColor(image.pixel(x, y)).lightness());
        }
    }
    if (lightness.empty()) {
        return -1;
    }
    std::nth_element(lightness.begin(), lightness.begin() + lightness.size() / 2, lightness.end());
    return lightness[lightness.size() / 2];
}

TEST(FileDialogColours, EveryTextStandsOutFromItsGroundInBothColourModes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"office.cfg", "home.cfg"}) {
        QFile file(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    for (const char* sheetPath : {KORVA_STYLESHEET_NORMAL, KORVA_STYLESHEET_DARK}) {
        SetApplicationStyleSheet(qApp, ReadStyleSheet(sheetPath));
        UserFileChoice choice;
        choice.save = true;
        choice.caption = QStringLiteral("save file");
        choice.filter = QStringLiteral("*.cfg");
        choice.folder = folder.path();
        choice.selectedFile = QStringLiteral("export");
        QFileDialog dialog;
        PrepareUserFileDialog(&dialog, choice);
        dialog.resize(640, 400);
        ASSERT_TRUE(guitest::showAndExpose(&dialog));
        auto* model = dialog.findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(guitest::waitFor([&] { return model->rowCount(model->index(folder.path())) == 2; }));
        const QImage shot = dialog.grab().toImage();

        int checked = 0;
        for (QWidget* widget : dialog.findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(&dialog) || !widget->isEnabled() || widget->width() < 8) {
                continue;
            }
            QPalette::ColorRole role = QPalette::NoRole;
            QWidget* ground = widget;
            if (qobject_cast<QLabel*>(widget) != nullptr && !static_cast<QLabel*>(widget)->text().isEmpty()) {
                role = QPalette::WindowText;
            } else if (qobject_cast<QPushButton*>(widget) != nullptr) {
                role = QPalette::ButtonText;
            } else if (qobject_cast<QLineEdit*>(widget) != nullptr ||
                       qobject_cast<QComboBox*>(widget) != nullptr) {
                role = QPalette::Text;
            } else if (auto* view = qobject_cast<QAbstractItemView*>(widget);
                       view != nullptr && qobject_cast<QHeaderView*>(widget) == nullptr) {
                // (A header's texts take their colour from its sections' rule, not its palette.)
                role = QPalette::Text;
                ground = view->viewport();
            }
            if (role == QPalette::NoRole) {
                continue;
            }
            const QColor text = widget->palette().color(QPalette::Active, role);
            const QRect place(ground->mapTo(&dialog, QPoint(0, 0)), ground->size());
            const int under = GroundLightness(shot, place);
            EXPECT_GE(std::abs(text.lightness() - under), 100)
                << sheetPath << ": " << widget->metaObject()->className() << " "
                << widget->objectName().toStdString() << " draws " << text.name().toStdString()
                << " on ground of lightness " << under;
            ++checked;
        }
        EXPECT_GE(checked, 8) << sheetPath;
    }
    SetApplicationStyleSheet(qApp, QString());
}

} // namespace
