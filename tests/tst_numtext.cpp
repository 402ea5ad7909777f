// The number text form, its parser and the rounding helpers.
#include "NumText.h"

#include <QTest>
#include <random>

using namespace Kavlin;

// Qt Test runs each _data slot before the test of the same name, then calls the test once per row.
// QFETCH finds a column by its name and type, so a renamed or retyped column has to change in both
// slots.
class TestNumText : public QObject
{
    Q_OBJECT
private slots:
    void format_data();
    void format();
    void roundTo_data();
    void roundTo();
    void roundHalfEven_data();
    void roundHalfEven();
    void parse_data();
    void parse();
    void rejects_data();
    void rejects();
    void roundTrip();
};

// Rows are written with a comma; each runs with both separators.
static void addBothSeparators(const char *name, double value, const QString &text)
{
    // addRow formats the row name printf-style, so a failure shows which separator was used. A
    // text without a comma, such as "62", is expected unchanged under both separators.
    QTest::addRow("%s ,", name) << value << QChar(u',') << text;
    // replace() edits the string in place, so it works on a copy of the const text.
    QTest::addRow("%s .", name) << value << QChar(u'.') << QString(text).replace(u',', u'.');
}

void TestNumText::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");
    addBothSeparators("zero", 0.0, "0");
    // Negative zero must lose its sign: the expected text is "0", not "-0".
    addBothSeparators("negative zero", -0.0, "0");
    addBothSeparators("minus one", -1.0, "-1");
    addBothSeparators("half", 0.5, "0,5");
    addBothSeparators("double 0.95", 0.95, "0,95");
    addBothSeparators("double -0.98437", -0.98437, "-0,98437");
    // The switch of notation at the small end: 0.0001 is still written out, while 0.00005 in the
    // next row becomes "5E-5".
    addBothSeparators("one tenth thousandth is fixed", 0.0001, "0,0001");
    addBothSeparators("below 1E-4 is scientific", 0.00005, "5E-5");
    addBothSeparators("1E-5", 1e-5, "1E-5");
    addBothSeparators("1.5E-7", 1.5e-7, "1,5E-7");
    // The switch at the large end: a whole number of fifteen digits is written out, and 1E15, with
    // sixteen, turns scientific.
    addBothSeparators("fifteen digits stay fixed", 123456789012345.0, "123456789012345");
    addBothSeparators("1E15 is scientific", 1e15, "1E15");
    addBothSeparators("1.5E15", 1.5e15, "1,5E15");
    addBothSeparators("rounded to 15 digits", 1.0 / 3, "0,333333333333333");
    // The sixteenth digit is again a 6, so the fifteenth goes up from 6 to 7.
    addBothSeparators("rounding carries", 2.0 / 3, "0,666666666666667");
    addBothSeparators("integer", 62.0, "62");
    addBothSeparators("trailing zeros dropped", 41.5, "41,5");
    addBothSeparators("large exponent", 1e100, "1E100");
    addBothSeparators("negative exponent with digits", -2.5e-9, "-2,5E-9");
}

void TestNumText::format()
{
    QFETCH(double, value);
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    QCOMPARE(FloatToStr(value, separator), text);
}

void TestNumText::roundTo_data()
{
    // The digit column is a power of ten: -5 keeps five decimals, 2 rounds to hundreds.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digit");
    QTest::addColumn<QString>("text");
    // Half-way values fall just below the half for negative digits, since
    // the double nearest to 1E-5 lies slightly above it.
    QTest::newRow("0.0625 / 4") << 0.0625 / 4 << -5 << "0,01562";
    // 0.00004 / 4 is 1E-5, one whole unit of the fifth decimal, so it survives and prints in
    // scientific form.
    QTest::newRow("width 0.00004") << 0.00004 / 4 << -5 << "1E-5";
    // 0.00002 / 4 is 5E-6, half a unit of the fifth decimal, and goes down to zero.
    QTest::newRow("width 0.00002") << 0.00002 / 4 << -5 << "0";
    QTest::newRow("midpoint -0.984375") << -0.984375 << -5 << "-0,98437";
    QTest::newRow("midpoint 0.328125") << 0.328125 << -5 << "0,32812";
    const Extended step = ParseDecimal("0.05"); // an arrow's step
    // Whatever tiny difference is left between the double 0.05 and the parsed step must print as a
    // plain "0", not as a scientific residue.
    QTest::newRow("tiny residue") << double(0.05 - step) << -4 << "0";
    QTest::newRow("four decimals") << double(-1 + step) << -4 << "-0,95";
    QTest::newRow("one decimal") << 41.458980337503156 << -1 << "41,5";
    QTest::newRow("one decimal down") << 38.786796564403573 << -1 << "38,8";
    QTest::newRow("three decimals") << 1.0 / 3 << -3 << "0,333";
    QTest::newRow("three decimals to zero") << 0.0004 << -3 << "0";
    QTest::newRow("positive digit") << 1234.0 << 2 << "1200";
}

void TestNumText::roundTo()
{
    QFETCH(double, value);
    QFETCH(int, digit);
    QFETCH(QString, text);
    // The comparison is on text, so a row states the decimals a reader sees rather than the
    // nearest double.
    QCOMPARE(FloatToStr(RoundTo(value, digit), u','), text);
}

void TestNumText::roundHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("rounded");
    QTest::addColumn<qint64>("truncated");
    // Ties go to the even neighbour: 62.5 gives 62, while 37.5 in the next row gives 38.
    // Truncation just drops the fraction, giving 62 and 37.
    QTest::newRow("62.5") << 62.5 << qint64(62) << qint64(62);
    QTest::newRow("37.5") << 37.5 << qint64(38) << qint64(37);
    QTest::newRow("-2.5") << -2.5 << qint64(-2) << qint64(-2);
    // Below zero the two differ in direction: -2.6 rounds to the nearest integer, -3, but
    // truncates towards zero, to -2.
    QTest::newRow("-2.6") << -2.6 << qint64(-3) << qint64(-2);
    QTest::newRow("7.99") << 7.99 << qint64(8) << qint64(7);
}

void TestNumText::roundHalfEven()
{
    QFETCH(double, value);
    QFETCH(qint64, rounded);
    QFETCH(qint64, truncated);
    QCOMPARE(qint64(Round(Extended(value))), rounded);
    QCOMPARE(qint64(Trunc(Extended(value))), truncated);
}

void TestNumText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << "-1" << QChar(u',') << -1.0;
    QTest::newRow("comma") << "-0,95" << QChar(u',') << -0.95;
    QTest::newRow("full stop") << "-0.95" << QChar(u'.') << -0.95;
    QTest::newRow("exponent") << "1,5E-7" << QChar(u',') << 1.5e-7;
    QTest::newRow("lower-case exponent, plus") << "+2e3" << QChar(u'.') << 2000.0;
    QTest::newRow("blanks around") << "  0,5 " << QChar(u',') << 0.5;
    // Digits may be missing on one side of the separator, here and in the next row; a separator
    // with none on either side is rejected below.
    QTest::newRow("separator first") << ",5" << QChar(u',') << 0.5;
    QTest::newRow("separator last") << "5," << QChar(u',') << 5.0;
}

void TestNumText::parse()
{
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(double, value);
    // QCOMPARE on doubles allows a tiny relative difference, so this checks the value and not each
    // bit.
    QCOMPARE(double(StrToFloat(text, separator)), value);
}

void TestNumText::rejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::newRow("empty") << "" << QChar(u',');
    QTest::newRow("blank") << "  " << QChar(u',');
    QTest::newRow("word") << "abc" << QChar(u',');
    // Only the separator passed in is accepted; there is no fallback to the other one, as the next
    // row shows the other way round.
    QTest::newRow("other separator") << "0.5" << QChar(u',');
    QTest::newRow("comma in full-stop locale") << "0,5" << QChar(u'.');
    QTest::newRow("two separators") << "1,2,3" << QChar(u',');
    QTest::newRow("exponent without digits") << "1E" << QChar(u',');
    QTest::newRow("double sign") << "--1" << QChar(u',');
    QTest::newRow("inner blank") << "1 2" << QChar(u',');
    QTest::newRow("separator only") << "," << QChar(u',');
    QTest::newRow("trailing letters") << "12abc" << QChar(u',');
}

void TestNumText::rejects()
{
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    // The row passes only if EConvertError is thrown; a normal return or an exception of an
    // unrelated type fails it.
    QVERIFY_THROWS_EXCEPTION(EConvertError, StrToFloat(text, separator));
}

void TestNumText::roundTrip()
{
    // Every text the program writes reads back: values rounded to a few
    // decimals come back as the same double, any other value as the same
    // text.
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // Both ends are included, so the scale runs from 1E-30 to 1E30 and the texts cover fixed and
    // scientific notation.
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (const QChar sep : {QChar(u','), QChar(u'.')}) {
        for (int k = 0; k < 20000; ++k) {
            // k % 5 cycles the digit through -1 to -5; k = 7, for example, gives -3, three
            // decimals.
            const double rounded = RoundTo(unit(random), -1 - k % 5);
            const QString text = FloatToStr(rounded, sep);
            QCOMPARE(double(StrToFloat(text, sep)), rounded);

            const double any = unit(random) * std::pow(10.0, exponent(random));
            const QString anyText = FloatToStr(any, sep);
            // The text holds at most 15 significant digits, fewer than a double may need, so the
            // value read back can differ from the original. Writing it again must still give the
            // same text.
            QCOMPARE(FloatToStr(double(StrToFloat(anyText, sep)), sep), anyText);
        }
    }
}

// The APPLESS main creates no application object, which is enough here because no test needs an
// event loop or a window.
QTEST_APPLESS_MAIN(TestNumText)
#include "tst_numtext.moc"
