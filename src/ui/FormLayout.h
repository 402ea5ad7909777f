// Where the window's controls lie, at 96 pixels per inch: each control's
// name, its parent's and its rectangle in the parent's client area. The
// window is built from this table and the tests read it; the build writes
// it out as JSON (tools/kavlin_layout) for the tests in Python. Plain data,
// without Qt, so that the tool needs nothing else.
#pragma once

namespace FormLayout {

struct TPlace
{
    const char *Name;
    const char *Parent;
    int Left, Top, Width, Height;
    // A label that takes the size of its caption, from Left and Top.
    bool SizesItself = false;
};

inline constexpr char Title[] = "Kavlin double";
// The window's client area at start, and the area its controls cover.
inline constexpr int ClientWidth = 826, ClientHeight = 546;
inline constexpr TPlace Client{"Client", "", 0, 0, 820, 540};

// Top row.
inline constexpr TPlace GroupBoxU{"GroupBoxU", "Client", 6, 0, 379, 40};
inline constexpr TPlace GroupBoxA{"GroupBoxA", "Client", 560, 0, 260, 40};
inline constexpr TPlace GroupBoxR{"GroupBoxR", "Client", 446, 0, 99, 40};
inline constexpr TPlace QPanel{"QPanel", "Client", 6, 376, 814, 164};
inline constexpr TPlace ImageLamp{"ImageLamp", "Client", 390, 0, 48, 48};
inline constexpr TPlace UtilLeft{"UtilLeft", "Client", 6, 46, 404, 324};
inline constexpr TPlace UtilRight{"UtilRight", "Client", 416, 46, 404, 324};

inline constexpr TPlace Label_FunctionType{"Label_FunctionType", "GroupBoxU", 8, 15, 361, 20};
inline constexpr TPlace Label_FunctionType2{"Label_FunctionType2", "GroupBoxU", 8, 12, 361, 20};
inline constexpr TPlace Label_FunctionType3{"Label_FunctionType3", "GroupBoxU", 8, 13, 361, 12};
inline constexpr TPlace Label_FunctionType4{"Label_FunctionType4", "GroupBoxU", 8, 24, 361, 12};

inline constexpr TPlace Label_Precision{"Label_Precision", "GroupBoxR", 31, 17, 9, 18, true};
inline constexpr TPlace LabelRho{"LabelRho", "GroupBoxR", 8, 12, 20, 23, true};

inline constexpr TPlace LabelA{"LabelA", "GroupBoxA", 72, -4, 9, 19, true};
inline constexpr TPlace Label_Afrom{"Label_Afrom", "GroupBoxA", 8, 18, 29, 13, true};
inline constexpr TPlace Label_Ato{"Label_Ato", "GroupBoxA", 144, 18, 30, 13, true};
inline constexpr TPlace Label_Afrom2{"Label_Afrom2", "GroupBoxA", 15, 23, 6, 13, true};
inline constexpr TPlace Label_Ato2{"Label_Ato2", "GroupBoxA", 151, 23, 6, 13, true};
inline constexpr TPlace Afrom{"Afrom", "GroupBoxA", 40, 16, 56, 18};
inline constexpr TPlace Ato{"Ato", "GroupBoxA", 176, 16, 56, 18};
inline constexpr TPlace UpDownAto{"UpDownAto", "GroupBoxA", 232, 16, 18, 18};
inline constexpr TPlace UpDownAfrom{"UpDownAfrom", "GroupBoxA", 96, 16, 18, 18};

// The lamp's frames, stacked in one place.
inline constexpr TPlace ImageLamp1{"ImageLamp1", "ImageLamp", 8, 8, 32, 32};
inline constexpr TPlace ImageLamp2{"ImageLamp2", "ImageLamp", 8, 8, 32, 32};
inline constexpr TPlace ImageLamp3{"ImageLamp3", "ImageLamp", 8, 8, 32, 32};
inline constexpr TPlace ImageLamp4{"ImageLamp4", "ImageLamp", 8, 8, 32, 32};
inline constexpr TPlace ImageLamp5{"ImageLamp5", "ImageLamp", 8, 8, 32, 32};
inline constexpr TPlace LampFrames[] = {ImageLamp1, ImageLamp2, ImageLamp3, ImageLamp4, ImageLamp5};

// Middle row.
inline constexpr TPlace UtilLeftImage1{"UtilLeftImage1", "UtilLeft", 2, 2, 400, 320};
inline constexpr TPlace UtilRightImage1{"UtilRightImage1", "UtilRight", 2, 2, 400, 320};

// Bottom row, the question panel.
inline constexpr TPlace QShape{"QShape", "QPanel", 2, 2, 810, 160};
inline constexpr TPlace QImage{"QImage", "QPanel", 760, 5, 48, 48};
inline constexpr TPlace QButton3{"QButton3", "QPanel", 624, 128, 184, 32};
inline constexpr TPlace Bevel1{"Bevel1", "QPanel", 8, 100, 801, 4};
inline constexpr TPlace QQuest{"QQuest", "QPanel", 8, 104, 752, 24};
inline constexpr TPlace QDescr{"QDescr", "QPanel", 8, 8, 752, 92};
inline constexpr TPlace QButton1{"QButton1", "QPanel", 154, 128, 184, 32};
inline constexpr TPlace QButton2{"QButton2", "QPanel", 350, 128, 184, 32};
inline constexpr TPlace StartStopButton{"StartStopButton", "QPanel", 6, 128, 92, 32};
// The question boxes' lines lie this many pixels apart, top to top, in any
// font engine: the description's five lines fill its box.
inline constexpr int QuestionLinePitch = 18;

// Every place above, each parent before its children.
inline constexpr TPlace Places[] = {
    Client,
    GroupBoxU,
    GroupBoxA,
    GroupBoxR,
    QPanel,
    ImageLamp,
    UtilLeft,
    UtilRight,
    Label_FunctionType,
    Label_FunctionType2,
    Label_FunctionType3,
    Label_FunctionType4,
    Label_Precision,
    LabelRho,
    LabelA,
    Label_Afrom,
    Label_Ato,
    Label_Afrom2,
    Label_Ato2,
    Afrom,
    Ato,
    UpDownAto,
    UpDownAfrom,
    ImageLamp1,
    ImageLamp2,
    ImageLamp3,
    ImageLamp4,
    ImageLamp5,
    UtilLeftImage1,
    UtilRightImage1,
    QShape,
    QImage,
    QButton3,
    Bevel1,
    QQuest,
    QDescr,
    QButton1,
    QButton2,
    StartStopButton,
};

} // namespace FormLayout
