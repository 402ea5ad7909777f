// The travel question, composed for the current parameter interval so that a
// user whose parameter is the interval's midpoint finds walking and waiting
// for the bus equally good. Pure text and numbers: the form puts the result
// into its two rich-text boxes.
#pragma once

#include <QChar>
#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>

namespace Kavlin {

// The question's fixed colours, chosen for the ground a light window gives
// it: the description's text and the question line's, and their headings.
inline const QColor DescrInk{0, 0, 128}; // navy
inline const QColor QuestInk{128, 0, 128}; // purple
inline const QColor DescrTitleInk{0, 0, 255}; // "Описание:", blue
inline const QColor QuestTitleInk{255, 0, 255}; // "Вопрос:", fuchsia: 1.9:1 even there, so not counted below

// The light window's colours, as Qt gives them where no desktop sets any:
// the question's ground is its midlight.
QPalette LightPalette();
// WCAG 2's contrast ratio of two colours (1 to 21), and the least it asks
// of text.
double ContrastRatio(const QColor &a, const QColor &b);
inline constexpr double MinContrast = 4.5;
// Whether the question's colours, "Вопрос:" aside, read on the ground the
// palette gives it, whether the window is active or not.
bool QuestionReadsOn(const QPalette &palette);

// A line break inside the texts is a single carriage return.
inline constexpr QChar LineBreak = u'\r';

QString DescrBase();
QString QuestBase();

struct TextRun
{
    int Start;
    int Length;
    bool operator==(const TextRun &) const = default;
};

// The emphasised words of the two bases.
inline constexpr TextRun DescrTitleRun{1, 9}; // "Описание:"
inline constexpr TextRun DescrPhraseRun{58, 17}; // "как можно быстрее"
inline constexpr TextRun QuestTitleRun{1, 7}; // "Вопрос:"

// What one composition yields: the pieces appended to the two bases, the sure
// outcome's position on the outcome scale and the two candidate intervals.
struct QuestionTexts
{
    QString Descr;
    QString Quest;
    double SurePoint;
    double WalkFrom, WalkTo;
    double BusFrom, BusTo;
};

// Mean of the utilities at the two bounds, i.e. the utility at the midpoint.
double MidUtility(double aFrom, double aTo, double w);

// Variant 1: walking takes 45 minutes; the bus's cancellation rate varies.
QuestionTexts ComposeRiskQuestion(double aFrom, double aTo, QChar separator);
// Variant 2: the bus is cancelled half the time; the walking time varies.
QuestionTexts ComposeTimeQuestion(double aFrom, double aTo, QChar separator);

// The runs of digits that are set bold; a full stop after a digit joins the run.
QList<TextRun> DigitRuns(const QString &text);

// A run of characters set apart: in a colour (invalid for the box's own) and
// in exactly the given styles (TFontStyle), the others off.
struct TEmphasis
{
    TextRun Run;
    QColor Color;
    int Styles;
    bool operator==(const TEmphasis &) const = default;
};

// The question as its two boxes show it: the whole texts, the emphasis to
// lay on them in order, and what the answers and the graphs need.
struct TQuestion
{
    QString Descr, Quest;
    QList<TEmphasis> DescrEmphasis, QuestEmphasis;
    double SurePoint;
    double WalkFrom, WalkTo;
    double BusFrom, BusTo;
};

// Variant 1 or 2 of the question for [aFrom, aTo].
TQuestion ComposeQuestion(int questionNo, double aFrom, double aTo, QChar separator);

} // namespace Kavlin
