#pragma once
// The program's error-box form: an OK box with the program title whose text is
// "Error <number> (<description>) in procedure <procedure> of Module <module>"
// (or "of Form <window>" for a window's procedure).

#include <QString>

QString ProcErrorText(int number, const QString& description, const QString& procedure,
                      const QString& module);
QString FormErrorText(int number, const QString& description, const QString& procedure, const QString& form);

// The runtime error that the exception being handled stands for: 7 "Out of memory" for a
// failed allocation, 51 "Internal error" for anything else. Call it inside a catch block.
struct RuntimeError
{
    int number;
    QString description;
};
RuntimeError CurrentRuntimeError();

// Shows text in an OK box without icon, captioned with the program title.
void ShowPlainBox(const QString& text);

inline void ReportProcError(int number, const QString& description, const QString& procedure,
                            const QString& module)
{
    ShowPlainBox(ProcErrorText(number, description, procedure, module));
}

inline void ReportFormError(int number, const QString& description, const QString& procedure,
                            const QString& form)
{
    ShowPlainBox(FormErrorText(number, description, procedure, form));
}
