// nyx_qt_draw: the drawing example in a Qt window. Menus and a toolbar from the example's
// command file, enabled for the shapes selected in the list, why-disabled tooltips and status
// tips, and runs whose results and error records show in the status bar.
// Usage: nyx_qt_draw [--scene NAME] [--examples DIR] [--plugins DIR] [--classes FILE]
//                    [--screenshot FILE.png]
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QEventLoop>
#include <QTimer>
#include <QStatusTipEvent>
#include <QToolBar>

#include <cstdio>

#include "DrawWindow.h"
#include "host/HostSettings.h"
#include "qt/QtCommandSession.h"
#include "qt/QtText.h"

namespace {

// Lets the event loop lay out and paint what is pending (delayed layouts run on timers).
void Settle()
{
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
}

// Paints top-level window `popup` (a menu, a tooltip) into `picture` of `window` where it is.
void PaintPopup(QPixmap& picture, const QWidget& window, QWidget* popup)
{
    if (!popup || !popup->isVisible()) return;
    QPainter painter(&picture);
    painter.drawPixmap(window.mapFromGlobal(popup->pos()), popup->grab());
}

// The window as a person sees it with the "Arrange" menu open (painted over the window where
// it opens) and the pointer on its greyed-out "Ungroup": the status bar shows why it is
// disabled, the status tip that the menu's hover shows.
bool SaveScreenshot(DrawWindow& window, const QString& path)
{
    Settle();
    QPixmap picture = window.grab();
    QAction* ungroup = window.Actions().Action(QStringLiteral("Shape.Ungroup"));
    for (QAction* top : window.menuBar()->actions()) {
        if (!top->menu() || top->menu()->title() != QStringLiteral("&Arrange") || !ungroup) continue;
        top->menu()->popup(window.menuBar()->mapToGlobal(window.menuBar()->actionGeometry(top).bottomLeft()));
        QStatusTipEvent hovered(ungroup->statusTip());  // the reason, computed as the menu opened
        QCoreApplication::sendEvent(window.statusBar(), &hovered);
        Settle();
        QPainter(&picture).drawPixmap(window.statusBar()->pos(), window.statusBar()->grab());
        PaintPopup(picture, window, top->menu());
        top->menu()->hide();
    }
    return picture.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv)
{
    // A screenshot needs no display.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--screenshot" && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    // COM, the host runtime and the engine outlive every window.
    CQtCommandSession session;
    QApplication application(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOptions({{"scene", "The scene to open: a file of <examples>/selections.", "NAME", "two-shapes"},
                        {"examples", "The examples folder.", "DIR", NYX_QT_DRAW_EXAMPLES},
                        {"plugins", "The folder of the native procedure library.", "DIR", NYX_QT_DRAW_PLUGINS},
                        {"classes", "The class registration file of the automation server.", "FILE", NYX_QT_DRAW_CLASSES},
                        {"screenshot", "Render the window offscreen into FILE (PNG) and quit.", "FILE"}});
    options.process(application);
    const QString examples = options.value("examples");

    CHostSettings::SetApplicationConfigPath(NyxToWide(examples + "/NYXDraw/Config"));
    CHostSettings::SetSystemConfigPath(NyxToWide(examples + "/System"));
    CHostSettings::SetApplicationName(L"NYXDraw");
    CHostSettings::SetFamilyApplication(true);
    CHostSettings::SetPluginPaths({NyxToWide(options.value("plugins"))});
    if (QFile::exists(options.value("classes"))) CHostSettings::SetClassRegistrationFiles({NyxToWide(options.value("classes"))});
    session.Start();
    if (FAILED(session.AddCommandFile(examples + "/NYXDraw/Config/DrawCommands.json"))) {
        std::fprintf(stderr, "nyx_qt_draw: cannot read the command file under %s\n", qPrintable(examples));
        return 1;
    }

    DrawWindow window(session.Engine(), examples);
    window.OpenScene(options.value("scene"));
    window.resize(800, 500);
    window.show();
    if (options.isSet("screenshot")) return SaveScreenshot(window, options.value("screenshot")) ? 0 : 1;
    // Rules and commands edited while the window is open take effect when they are saved.
    if (FAILED(window.Actions().StartLiveReload()))
        window.statusBar()->showMessage(QStringLiteral("the rule files are not watched: edits need a restart"));
    return application.exec();
}
