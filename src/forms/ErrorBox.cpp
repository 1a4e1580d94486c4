/*
 * Builds the error-box texts and shows them in a plain OK box through the dialogs port, whose
 * answer is ignored; CurrentRuntimeError turns the exception being handled into a runtime error
 * number and description.
 */
#include "ErrorBox.h"

#include "util/AppTitle.h"
#include "Dialogs.h"

#include <new>

QString ProcErrorText(int number, const QString& description, const QString& procedure, const QString& module)
{
    return QStringLiteral("Error %1 (%2) in procedure %3 of Module %4")
        .arg(number)
        .arg(description, procedure, module);
}

QString FormErrorText(int number, const QString& description, const QString& procedure, const QString& form)
{
    return QStringLiteral("Error %1 (%2) in procedure %3 of Form %4")
        .arg(number)
        .arg(description, procedure, form);
}

void ShowPlainBox(const QString& text)
{
    Dialogs::Box box;
    box.text = text;
    box.caption = AppTitle;
    Dialogs::show(box);
}

RuntimeError CurrentRuntimeError()
{
    try {
        // Rethrows the exception being handled so that the catch clauses below can sort it by
        // type; with no exception being handled, this throw calls std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        return {7, QStringLiteral("Out of memory")};
    } catch (...) {
        return {51, QStringLiteral("Internal error")};
    }
}
