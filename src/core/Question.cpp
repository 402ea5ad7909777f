/*
 * Works out the numbers of a choice between a sure walk and an uncertain bus, and writes them into
 * Russian text. Travel times sit on a scale where 60 minutes is 0 and 30 minutes is 1, and the
 * free number is solved so that both options have the same utility at the interval's midpoint.
 * ComposeQuestion picks a composer, puts the fixed headings in front of its texts and then finds
 * the emphasis on the joined result. The colour functions are separate: they build a light palette
 * and measure the inks against a palette's midlight.
 */
#include "Question.h"

#include "Bitmap.h"
#include "NumText.h"

#include <algorithm>
#include <cmath>

namespace Kavlin {

QPalette LightPalette()
{
    // Built from the face colour as Qt builds its own light palette.
    const QColor face(239, 239, 239);
    const QColor mid = face.darker(130), dark = face.darker(150);
    QPalette p(Qt::black, face, face.lighter(150), dark, mid, Qt::black, Qt::white);
    p.setColor(QPalette::Midlight, mid.lighter(110));
    p.setColor(QPalette::Shadow, dark.darker(135));
    p.setColor(QPalette::Highlight, QColor(48, 140, 198));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

double ContrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger luminance on top makes the order of the colours irrelevant; white and
    // black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool QuestionReadsOn(const QPalette &palette)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QColor &ink : {DescrInk, QuestInk, DescrTitleInk})
            if (ContrastRatio(ink, palette.color(group, QPalette::Midlight)) < MinContrast)
                return false;
    return true;
}

QString DescrBase()
{
    // DescrTitleRun and DescrPhraseRun are character positions in this text, so a change to its
    // wording or its blanks has to move them too.
    return QStringLiteral(" Описание:   Вам необходимо попасть из пункта А в пункт Б как можно быстрее.  ");
}

QString QuestBase()
{
    return QStringLiteral(" Вопрос: ");
}

double MidUtility(double aFrom, double aTo, double w)
{
    const Extended a1 = aFrom, a2 = aTo, x = w;
    // Each bound a contributes a*w*w + (1 - a)*w, which is 0 at w = 0 and 1 at w = 1 whatever a
    // is. It is linear in a, which is why the mean over the two bounds equals the value at the
    // midpoint.
    return double((a1 * x * x + (1 - a1) * x + a2 * x * x + (1 - a2) * x) / 2);
}

namespace {

// Both variants split the interval at its exact midpoint, recovered from the
// utility of the 45-minute walk: U(m, 0.5) = 0.5 - m/4.
void SetCandidates(QuestionTexts &q, double aFrom, double aTo)
{
    // For [0.2, 0.6] the mean utility at 0.5 is 0.4, and (0.5 - 0.4) / 0.25 gives the midpoint
    // 0.4.
    const double mid = double((Extended(0.5) - MidUtility(aFrom, aTo, 0.5)) / Extended(0.25));
    // Walking goes with the lower half: its utility w - a*w*(1 - w) falls as a grows, while the
    // bus's outcomes stay at 0 and 1.
    q.WalkFrom = aFrom;
    q.WalkTo = mid;
    q.BusFrom = mid;
    q.BusTo = aTo;
}

} // namespace

QuestionTexts ComposeRiskQuestion(double aFrom, double aTo, QChar separator)
{
    QuestionTexts q;
    // 45 minutes lies at (60 - 45) / 30 on the scale. The bus is worth 1 if it comes and 0 if not,
    // so the cancellation rate below is 100 minus the walk's utility in percent: 60 for [0.2,
    // 0.6].
    q.SurePoint = 0.5;
    // A source line for each line of the text.
    // clang-format off
    q.Descr = QStringLiteral("Можно пойти пешком -") + LineBreak
        + QStringLiteral("- это займёт 45 минут, а можно добраться на автобусе. ")
        + QStringLiteral("Время в пути на автобусе составит 15 минут.") + LineBreak
        // "Атобус": the typo is kept on purpose.
        + QStringLiteral("Атобус должен отправиться через 15 минут, ")
        + QStringLiteral("но иногда рейс автобуса отменяют, и тогда всё равно") + LineBreak
        + QStringLiteral("придётся идти пешком.   ")
        + QStringLiteral("Таким образом, возможны 3 исхода: пойти пешком - 45 минут; подождать автобус,") + LineBreak
        + QStringLiteral("если он будет, то Вы доберётесь за 15 + 15 = 30 минут, а если его отменят, то за 15 + 45 = 1 час.");
    // clang-format on

    const Extended cases = 100 - Extended(MidUtility(aFrom, aTo, 0.5)) * 100;
    // "выберите": the typo is kept on purpose.
    q.Quest = QStringLiteral("Что Вы выберите, если известно, что автобус отменяют в ")
        + FloatToStr(double(Round(cases)), separator) + QStringLiteral(" случаях из 100?");
    SetCandidates(q, aFrom, aTo);
    return q;
}

QuestionTexts ComposeTimeQuestion(double aFrom, double aTo, QChar separator)
{
    const Extended s = Extended(aFrom) + aTo;
    double w;
    if (s == 0) {
        // With s = 0 the equation below loses its square term and its solution would divide by
        // zero; 2w = 1 remains, so w is 0.5.
        w = double(1 / ((2 - Extended(aFrom)) - aTo));
    } else {
        const Extended b = (2 - Extended(aFrom)) - aTo;
        // The walk has to be worth 0.5, as much as a bus that comes half the time, which gives
        // s*w*w + b*w - 1 = 0. The discriminant works out to 4 + s*s, so the root is real.
        const double D = double(b * b + 4 * s);
        const Extended root = Sqrt(D);
        w = double((root + (s - 2)) / (2 * s));
        // The first solution fits for s = 1 (0.618) and for s = -1 (0.382); the second is taken
        // only when the first leaves [0, 1].
        if (w < 0 || w > 1)
            w = double(((s - 2) - root) / (2 * s));
    }

    QuestionTexts q;
    q.SurePoint = w;
    const double T = double((1 - Extended(w)) * 60 + Extended(w) * 30);
    // Wait and walk together make 60 minutes, wait and ride 30: w = 0.618 gives a walk of 41.5, a
    // wait of 18.5 and a ride of 11.5.
    const double Wt = double(60 - Extended(T));
    const double R = double(30 - Extended(Wt));
    const auto num = [separator](double x) { return FloatToStr(RoundTo(x, -1), separator); };

    // A source line for each line of the text.
    // clang-format off
    q.Descr = QStringLiteral("Можно пойти пешком -") + LineBreak
        + QStringLiteral("- это займёт ") + num(T) + QStringLiteral(" минут, а можно добраться на автобусе. ")
        + QStringLiteral("Время в пути на автобусе составит ") + num(R) + QStringLiteral(" минут.") + LineBreak
        // "Атобус": the typo is kept on purpose.
        + QStringLiteral("Атобус должен отправиться через ") + num(Wt) + QStringLiteral(" минут, ")
        + QStringLiteral("но иногда рейс автобуса отменяют, и тогда всё равно") + LineBreak
        + QStringLiteral("придётся идти пешком.   ")
        + QStringLiteral("Таким образом, возможны 3 исхода: ")
        + QStringLiteral("пойти пешком - ") + num(T) + QStringLiteral(" минут; подождать автобус,") + LineBreak
        + QStringLiteral("если он будет, то Вы доберётесь за ") + num(Wt) + QStringLiteral(" + ") + num(R)
        + QStringLiteral(" = ") + num(30) + QStringLiteral(" минут, ")
        + QStringLiteral("а если его отменят, то за ") + num(Wt) + QStringLiteral(" + ") + num(T)
        + QStringLiteral(" = 1 час.");
    // clang-format on
    // "выберите": the typo is kept on purpose.
    q.Quest = QStringLiteral("Что Вы выберите, если известно, что автобус отменяют в 50 случаях из 100?");
    SetCandidates(q, aFrom, aTo);
    return q;
}

QList<TextRun> DigitRuns(const QString &text)
{
    QList<TextRun> runs;
    bool open = false;
    TextRun run{0, 0};
    for (int p = 0; p < text.size(); ++p) {
        const QChar c = text[p];
        const bool digit = c >= u'0' && c <= u'9';
        if (digit && !open) {
            open = true;
            run = {p, 1};
        } else if (open) {
            // A full stop counts only inside an open run, so "18.5 " gives one run of length 4,
            // closed by the blank.
            if (digit || c == u'.') {
                ++run.Length;
            } else {
                runs.append(run);
                open = false;
            }
        }
    }
    // Every composed text ends in a non-digit; a run still open at the end
    // is emphasised all the same.
    if (open)
        runs.append(run);
    return runs;
}

TQuestion ComposeQuestion(int questionNo, double aFrom, double aTo, QChar separator)
{
    const QuestionTexts q =
        questionNo == 1 ? ComposeRiskQuestion(aFrom, aTo, separator) : ComposeTimeQuestion(aFrom, aTo, separator);
    TQuestion out{
        DescrBase() + q.Descr, QuestBase() + q.Quest, {}, {}, q.SurePoint, q.WalkFrom, q.WalkTo, q.BusFrom, q.BusTo};
    out.DescrEmphasis = {{DescrTitleRun, DescrTitleInk, fsBold | fsItalic},
                         {DescrPhraseRun, QColor(), fsItalic | fsUnderline}};
    // Searching the joined text makes each start count from the beginning of the box, base
    // included. The base has no digits, so these runs never overlap the two fixed ones.
    for (const TextRun &run : DigitRuns(out.Descr))
        out.DescrEmphasis.append({run, QColor(), fsBold});
    out.QuestEmphasis = {{QuestTitleRun, QuestTitleInk, fsBold | fsItalic}};
    for (const TextRun &run : DigitRuns(out.Quest))
        out.QuestEmphasis.append({run, QColor(), fsBold});
    return out;
}

} // namespace Kavlin
