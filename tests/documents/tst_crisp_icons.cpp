// The toolbar's icons on a screen at scale 2: drawn from their "@2x"
// pixels, at the size and place they have at scale 1; at scale 1 the same
// pixels as the toolkit's own icons. The registrations run it at both.
#include "CTavViewHtml.h"
#include "DocFixture.h"

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

namespace {

// Pixels only: a "@2x" file reads with the ratio 2.
QImage argb(const QImage& image)
{
    QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    pixels.setDevicePixelRatio(1.0);
    return pixels;
}

QImage svgImage(const QString& name, int scale)
{
    QSvgRenderer renderer(QStringLiteral(TAV_ICON_SOURCES "/%1.svg").arg(name));
    QImage image(renderer.defaultSize() * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return argb(image);
}

bool clearOutside(const QImage& image, const QRect& inside)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!inside.contains(x, y) && qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

qreal screenScale()
{
    return qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
}

const QStringList kIcons = {"Find", "findNext", "findPrev", "Clear", "AutoUpdate",
                            "LoadHtml", "Reload", "Preview", "Printer", "SaveHtml"};

} // namespace

class TestCrispIcons : public QObject {
    Q_OBJECT
public:
    // As a host that shows its icons at the screen's scale sets it before
    // its application object exists.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps); }

private slots:
    void drawnFromSources_data();
    void drawnFromSources();
    void toolbarButtons_data();
    void toolbarButtons();
};

// scripts/icons draws both sizes from svg/; a source changed without
// drawing them again, or a variant drawn by hand, shows here.
void TestCrispIcons::drawnFromSources_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : kIcons)
        QTest::newRow(qPrintable(name)) << name;
}

void TestCrispIcons::drawnFromSources()
{
    QFETCH(QString, name);
    DocFixture f;   // registers the collection
    const QImage one(QStringLiteral(":/") + name);
    const QImage two(QStringLiteral(":/") + name + QStringLiteral("@2x"));
    QVERIFY(!one.isNull() && !two.isNull());
    QCOMPARE(two.size(), one.size() * 2);
    QCOMPARE(argb(one), svgImage(name, 1));
    QCOMPARE(argb(two), svgImage(name, 2));
}

void TestCrispIcons::toolbarButtons_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("load (24 px)") << "load" << "LoadHtml";
    QTest::newRow("save") << "save" << "SaveHtml";
    QTest::newRow("clear") << "clear" << "Clear";
    QTest::newRow("automatic update") << "auto" << "AutoUpdate";
    QTest::newRow("reload") << "reload" << "Reload";
    QTest::newRow("find next (16 x 14)") << "next" << "findNext";
    QTest::newRow("find previous") << "prev" << "findPrev";
    QTest::newRow("print") << "print" << "Printer";
}

void TestCrispIcons::toolbarButtons()
{
    QFETCH(QString, control);
    QFETCH(QString, name);

    DocFixture f;
    CTavViewHtml* view = f.view.get();
    view->resize(990, 602);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const qreal scale = screenScale();
    QCOMPARE(view->devicePixelRatioF(), scale);

    QToolButton* button = nullptr;
    auto* bar = view->findChild<QToolBar*>();
    QVERIFY(bar);
    const QHash<QString, QAction*> actions{{"load", view->m_actLoadHtml}, {"save", view->m_actSaveHtml},
                                           {"clear", view->m_actClear},   {"auto", view->m_actAutoUpdate},
                                           {"reload", view->m_actReload}};
    if (actions.contains(control))
        button = qobject_cast<QToolButton*>(bar->widgetForAction(actions.value(control)));
    else if (control == "next")
        button = view->m_findNextButton;
    else if (control == "prev")
        button = view->m_findPrevButton;
    else
        button = view->m_printButton;
    QVERIFY(button);

    // What the style asks for when it paints the button.
    const QSize slot = button->iconSize();
    const QPixmap pm = button->icon().pixmap(view->windowHandle(), slot);
    QCOMPARE(pm.devicePixelRatioF(), scale);
    const QImage image = argb(pm.toImage());

    // The icon's own pixels at this scale, never stretched to the slot, in
    // the middle of what the style centres in the slot.
    const QImage own = argb(QImage(QStringLiteral(":/") + name + (scale > 1 ? QStringLiteral("@2x") : QString())));
    QVERIFY(QSizeF(own.size()) / scale == QSizeF(QSize(own.size() / scale).boundedTo(slot)));
    const QRect middle(QPoint((image.width() - own.width()) / 2, (image.height() - own.height()) / 2), own.size());
    QCOMPARE(image.copy(middle), own);
    QVERIFY(clearOutside(image, middle));

    // At scale 1 in every mode the toolkit's own icon of the same file.
    if (scale == 1.0) {
        const QIcon toolkit(QStringLiteral(":/") + name);
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            QCOMPARE(argb(button->icon().pixmap(view->windowHandle(), slot, mode).toImage()),
                     argb(toolkit.pixmap(view->windowHandle(), slot, mode).toImage()));
        }
        QCOMPARE(button->icon().actualSize(slot), toolkit.actualSize(slot));
    }
}

QTEST_MAIN(TestCrispIcons)
#include "tst_crisp_icons.moc"
