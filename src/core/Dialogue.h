// The dialogue as the user leads it, without a window: the parameter
// interval, the question variant on display and its composition, and the
// histories of undo and redo. Each operation is one of the user's; it
// returns what the window must do about it.
#pragma once

#include "Interval.h"
#include "Question.h"

#include <cstdint>
#include <vector>

namespace Kavlin {

// What an operation changed.
struct TDialogueChange
{
    // The interval, its precision or the question may read otherwise now:
    // show them again. The graphs are out of date.
    bool Changed = false;
    // Changed as an answer changes it: running graphs pause before the
    // change is shown and restart after it, rebuilt and faded.
    bool Answer = false;
    bool operator==(const TDialogueChange &) const = default;
};

class TDialogue
{
public:
    // [-1, 1] and question 1, as the dialogue starts.
    explicit TDialogue(QChar separator = DecimalSeparator());
    // Another starting point; questionNo is 1 or 2.
    TDialogue(const TInterval &interval, std::uint8_t questionNo);

    const TInterval &Interval() const { return FInterval; }
    std::uint8_t QuestionNo() const { return FQuestionNo; }
    const TQuestion &Question() const { return FQuestion; }

    // "Я сразу пойду пешком": the lower half the question prepared.
    TDialogueChange Walk();
    // "Понадеюсь на автобус": the upper half.
    TDialogueChange Bus();
    // The other variant of the question, for the same interval.
    TDialogueChange SwitchQuestion();
    // An arrow beside a bound; a press that moves nothing changes nothing.
    TDialogueChange Press(TInterval::TBound bound, TInterval::TArrow arrow);
    // Back or forth by one answer, press or switch; nothing to take back or
    // to redo changes nothing. Undone and redone steps are answers for the
    // graphs.
    TDialogueChange Undo();
    TDialogueChange Redo();

private:
    struct TState
    {
        TInterval Interval;
        std::uint8_t QuestionNo;
    };
    TDialogueChange KeepHalf(double from, double to);
    void Remember();
    TDialogueChange StepBetween(std::vector<TState> &from, std::vector<TState> &to);
    void Compose();

    TInterval FInterval;
    std::uint8_t FQuestionNo;
    TQuestion FQuestion;
    std::vector<TState> FUndo, FRedo;
};

} // namespace Kavlin
