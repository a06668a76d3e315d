/*
 * Turns the cause of a table failure into the Portuguese text shown to the person. One function
 * gives the sentence for the cause; the other puts it in front of what became of the data and what
 * to do next, for a save or delete that did not happen. The choice depends on the cause alone, and
 * the failure's own message is not shown.
 */
#include "store/failure_texts.h"

#include <QDir>

namespace lembrix::store {

using Cause = EngineError::Cause;

QString failureText(const EngineError& failure, const QString& path) {
    const QString file = QDir::toNativeSeparators(path);
    switch (failure.cause()) {
    case Cause::Missing:
        return QStringLiteral("A tabela de compromissos não foi encontrada: o arquivo %1 não "
                              "existe.")
            .arg(file);
    case Cause::Unreadable:
        return QStringLiteral("Não há permissão para ler a tabela de compromissos %1.").arg(file);
    case Cause::NotATable:
        return QStringLiteral("O arquivo %1 não é uma tabela de compromissos do Lembrix.")
            .arg(file);
    case Cause::Damaged:
        return QStringLiteral("A tabela de compromissos %1 está danificada.").arg(file);
    case Cause::Locked:
        return QStringLiteral("A tabela de compromissos %1 está bloqueada por outro programa.")
            .arg(file);
    case Cause::ReadOnly:
        return QStringLiteral("A tabela de compromissos %1 é somente leitura: os compromissos "
                              "podem ser vistos e lembrados, mas não alterados.")
            .arg(file);
    case Cause::Full:
        return QStringLiteral("Não há espaço livre no disco para gravar na tabela de "
                              "compromissos %1.")
            .arg(file);
    case Cause::RecordGone:
        return QStringLiteral("Este compromisso foi excluído da tabela por outro programa.");
    case Cause::Moved:
        return QStringLiteral("O arquivo da tabela de compromissos %1 foi removido ou "
                              "substituído por outro programa.")
            .arg(file);
    // Both get the general sentence below. Without a default label, a compiler can warn when a new
    // cause is not handled here.
    case Cause::KeyViolation:
    case Cause::Other:
        break;
    }
    return QStringLiteral("Não foi possível usar a tabela de compromissos %1.").arg(file);
}

QString refusedChangeText(const EngineError& failure, const QString& path, Change change) {
    const QString cause = failureText(failure, path);
    const bool save = change == Change::Save;
    // Begins with a space and has no full stop, because the cases below end the sentence
    // differently.
    const QString nothingDone =
        save ? QStringLiteral(" Nada foi gravado") : QStringLiteral(" Nada foi excluído");
    switch (failure.cause()) {
    case Cause::RecordGone:
        // Trying again cannot help when the record is gone, so that advice is left out.
        return cause + QStringLiteral(" Clique em \"Cancelar\" para ver os compromissos que "
                                      "restam.");
    case Cause::ReadOnly:
        return cause + nothingDone + '.';
    // A save on a full disk gives the cause, then " Nada foi gravado: o que foi digitado continua
    // na tela." and the advice to try again.
    default:
        return cause + nothingDone +
               (save ? QStringLiteral(": o que foi digitado continua na tela.")
                     : QStringLiteral(": o compromisso continua na tabela.")) +
               QStringLiteral(" Resolvido o problema, tente de novo.");
    }
}

} // namespace lembrix::store
