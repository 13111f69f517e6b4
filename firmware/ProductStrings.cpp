#include "ProductStrings.h"

const juce::String myProduct (L"Q5v");
const juce::String myProductVersion (L"1.20");
