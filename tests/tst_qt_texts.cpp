// Qt's own texts in the window's menus through the translation the Windows
// and web programs carry inside them (Qt's Russian one cut by
// tools/qt_texts.py): every item exactly as through Debian's whole file,
// and none left in English.
#include "Kavlin.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QTranslator>
#include <memory>

class TestQtTexts : public QObject
{
    Q_OBJECT
private slots:
    void menusAsThroughTheWholeTranslation_data();
    void menusAsThroughTheWholeTranslation();
};

namespace {

// The texts of the visible items of menu, a submenu's after its own title.
void AddItems(const QMenu &menu, QStringList &items)
{
    for (const QAction *a : menu.actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        items << a->text();
        if (a->menu())
            AddItems(*a->menu(), items);
    }
}

// The menu a right click opens on control, as Qt makes it at that moment
// (through the translators then installed).
QStringList MenuItems(QWidget &control)
{
    std::unique_ptr<QMenu> menu;
    if (auto *line = qobject_cast<QLineEdit *>(&control))
        menu.reset(line->createStandardContextMenu());
    else if (auto *box = qobject_cast<QTextEdit *>(&control))
        menu.reset(box->createStandardContextMenu());
    QStringList items;
    if (menu)
        AddItems(*menu, items);
    return items;
}

// The item's words, without the key beside them.
QString Words(const QString &item)
{
    return item.section(u'\t', 0, 0);
}

} // namespace

void TestQtTexts::menusAsThroughTheWholeTranslation_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("a₂ от") << "Afrom";
    QTest::newRow("a₂ до") << "Ato";
    QTest::newRow("description") << "QDescr";
    QTest::newRow("question line") << "QQuest";
}

void TestQtTexts::menusAsThroughTheWholeTranslation()
{
    QFETCH(QString, name);
    TForm1 form;
    auto *control = form.findChild<QWidget *>(name);
    QVERIFY(control);
    const QStringList english = MenuItems(*control);
    QVERIFY2(english.size() >= 2, qPrintable(english.join(u", ")));
    QStringList whole, cut;
    for (const auto &[file, items] : {std::pair(QStringLiteral(KAVLIN_WHOLE_QT_TEXTS), &whole),
                                      std::pair(QStringLiteral(KAVLIN_CUT_QT_TEXTS), &cut)}) {
        QTranslator texts;
        QVERIFY2(texts.load(file), qPrintable(file));
        QVERIFY(QCoreApplication::installTranslator(&texts));
        *items = MenuItems(*control);
        QCoreApplication::removeTranslator(&texts);
    }
    QCOMPARE(cut, whole);
    QCOMPARE(cut.size(), english.size());
    for (qsizetype i = 0; i < cut.size(); ++i)
        QVERIFY2(Words(cut[i]) != Words(english[i]), qPrintable(cut[i]));
}

QTEST_MAIN(TestQtTexts)
#include "tst_qt_texts.moc"
