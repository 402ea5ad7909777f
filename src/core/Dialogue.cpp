/*
 * Narrows an interval by the user's answers and arrow presses, keeping a composed question in step
 * with it. Every change follows one order: Remember saves the present state, the interval or
 * question number is replaced, and Compose rebuilds FQuestion, whose bounds the next Walk or Bus
 * will use. Undo and Redo move states between two stacks instead.
 */
#include "Dialogue.h"

namespace Kavlin {

namespace {
constexpr TDialogueChange Nothing{false, false};
constexpr TDialogueChange Pressed{true, false};
constexpr TDialogueChange Answered{true, true};
} // namespace

TDialogue::TDialogue(QChar separator)
    : TDialogue(TInterval(-1, 1, separator), 1)
{}

TDialogue::TDialogue(const TInterval &interval, std::uint8_t questionNo)
    : FInterval(interval)
    , FQuestionNo(questionNo)
{
    Compose();
}

void TDialogue::Compose()
{
    FQuestion = ComposeQuestion(FQuestionNo, double(FInterval.From()), double(FInterval.To()), FInterval.Separator());
}

TDialogueChange TDialogue::Walk()
{
    return KeepHalf(FQuestion.WalkFrom, FQuestion.WalkTo);
}

TDialogueChange TDialogue::Bus()
{
    return KeepHalf(FQuestion.BusFrom, FQuestion.BusTo);
}

// The bounds arrive by value, so Compose can overwrite the question they came from.
TDialogueChange TDialogue::KeepHalf(double from, double to)
{
    const TInterval half = FInterval.Half(from, to);
    // A single point answered stays the same point: nothing to take back,
    // though the graphs start afresh as after any answer.
    if (half != FInterval)
        Remember();
    FInterval = half;
    Compose();
    return Answered;
}

TDialogueChange TDialogue::SwitchQuestion()
{
    Remember();
    // Cycles 1, 2, 1: from 2 it becomes 3 and is set back to 1.
    FQuestionNo = FQuestionNo + 1;
    if (FQuestionNo > 2)
        FQuestionNo = 1;
    Compose();
    return Answered;
}

TDialogueChange TDialogue::Press(TInterval::TBound bound, TInterval::TArrow arrow)
{
    const TInterval moved = FInterval.Pressed(bound, arrow);
    if (moved == FInterval)
        return Nothing;
    Remember();
    FInterval = moved;
    Compose();
    return Pressed;
}

TDialogueChange TDialogue::Undo()
{
    return StepBetween(FUndo, FRedo);
}

TDialogueChange TDialogue::Redo()
{
    return StepBetween(FRedo, FUndo);
}

// Must run before the state is altered. Clearing FRedo means a new step discards whatever had been
// undone.
void TDialogue::Remember()
{
    FUndo.push_back({FInterval, FQuestionNo});
    FRedo.clear();
}

// Goes to the last state of one history, keeping the present on the other.
TDialogueChange TDialogue::StepBetween(std::vector<TState> &from, std::vector<TState> &to)
{
    if (from.empty())
        return Nothing;
    to.push_back({FInterval, FQuestionNo});
    // Copied, not referenced, because pop_back destroys the element.
    const TState target = from.back();
    from.pop_back();
    FInterval = target.Interval;
    FQuestionNo = target.QuestionNo;
    Compose();
    return Answered;
}

} // namespace Kavlin
