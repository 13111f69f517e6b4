#include "JUCEHelloWorldApplication.h"

// JUCE 7 creates the application object itself, through this factory.
static juce::JUCEApplicationBase* createApplication()
{
    return new JUCEHelloWorldApplication();
}

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
