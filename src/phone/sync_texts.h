/*
 * Holds the Portuguese wording of the sync as shared constants: the dialog's labels and answers,
 * the status and tip lines, and the notifications. As inline variables they can be included in
 * several source files and remain one object each. Texts with %1 are templates that the caller
 * completes with arg(); the others are shown as they are. Several texts quote a button or the
 * dialog's title by its words, so renaming one means searching for it here.
 */
#pragma once
// What the sync with the phone says to the person, each text once.
#include <QString>

namespace lembrix::phone::texts {

// The way in, in the hide button's menu and the tray menu.
inline const QString kMenuItem = QStringLiteral("Sincronizar com o celular…");
// The bar is part of the text: splitting there gives an empty first part and the whole sentence as
// the second.
inline const QString kMenuHint =
    QStringLiteral("|Mantém os compromissos iguais aos do calendário do celular (CalDAV)");

// The dialog.
inline const QString kTitle = QStringLiteral("Sincronizar com o celular");
// The compiler joins the pieces as they stand, so the space that ends a piece is what separates
// its last word from the next.
inline const QString kIntro = QStringLiteral(
    "Use o mesmo servidor de calendário (CalDAV) que o celular usa. O Lembrix e o celular "
    "passam a ter os mesmos compromissos.");
// In the dialog's labels & marks the letter of the keyboard shortcut. The letters from here to
// kClose are all different: kCalendar takes L and kCreateCalendar R, while C belongs to kHowOften.
// A new label needs a free letter, or the shortcut becomes ambiguous.
inline const QString kAddress = QStringLiteral("&Endereço do servidor:");
inline const QString kUser = QStringLiteral("&Usuário:");
inline const QString kPassword = QStringLiteral("&Senha:");
inline const QString kTest = QStringLiteral("&Testar");
inline const QString kCalendar = QStringLiteral("Ca&lendário:");
inline const QString kCreateCalendar = QStringLiteral("C&riar calendário Lembrix");
// The bare name, without a shortcut mark. kCreateCalendar, kCreated and kNoCalendarCreate spell it
// out themselves and do not follow a change here.
inline const QString kNewCalendarName = QStringLiteral("Lembrix");
inline const QString kHowOften = QStringLiteral("&Com que frequência:");
// Takes the minutes of a choice in kIntervalChoices: 15 gives "A cada 15 minutos". The choice 0
// has its own text, kOnlyWhenAsked.
inline const QString kEveryMinutes = QStringLiteral("A cada %1 minutos");
inline const QString kOnlyWhenAsked = QStringLiteral("Só quando eu pedir");
inline const QString kSyncNow = QStringLiteral("Sincronizar &agora");
inline const QString kSave = QStringLiteral("Sal&var");
inline const QString kStop = QStringLiteral("&Parar de sincronizar");
inline const QString kClose = QStringLiteral("&Fechar");
// This and kUseFile name the two alternatives to the keyring, PasswordKept::Memory and
// PasswordKept::File.
inline const QString kAskEachStart =
    QStringLiteral("Perguntar a senha a cada início do Lembrix (guardada só na memória)");
inline const QString kUseFile =
    QStringLiteral("Guardar a senha no arquivo de senha da sincronização (só você pode lê-lo)");

inline const QString kTesting = QStringLiteral("Testando o servidor…");
// Quotes kSave's label without its & mark; kNeedCalendar does the same with kTest.
inline const QString kFound = QStringLiteral("Conexão bem-sucedida. Escolha o calendário e "
                                             "clique em Salvar.");
inline const QString kCreated = QStringLiteral("Calendário Lembrix criado. Clique em Salvar.");
inline const QString kNeedAddress =
    QStringLiteral("Digite o endereço do servidor, começando com https://.");
inline const QString kNeedUser = QStringLiteral("Digite o usuário e a senha.");
inline const QString kNeedCalendar = QStringLiteral("Clique em Testar e escolha o calendário.");
inline const QString kHostNotFound =
    QStringLiteral("Endereço não encontrado: confira o endereço do servidor.");
inline const QString kCertificate = QStringLiteral(
    "O certificado do servidor foi recusado: a conexão não é segura. Confira o endereço ou "
    "fale com quem cuida do servidor.");
// Names both user and password, since a server's refusal does not tell which one was wrong.
inline const QString kUnauthorized =
    QStringLiteral("Usuário ou senha incorretos: o servidor recusou os dois.");
inline const QString kNoCalendar = QStringLiteral("Nenhum calendário encontrado nesta conta.");
// Begins like kNoCalendar but sends the person to the create button, so it fits only where that
// button can be used.
inline const QString kNoCalendarCreate =
    QStringLiteral("Nenhum calendário encontrado nesta conta. Clique em Criar calendário "
                   "Lembrix.");
inline const QString kUnreachable =
    QStringLiteral("O servidor não respondeu: confira a conexão e o endereço.");
inline const QString kFailed = QStringLiteral("Não foi possível usar este servidor. Confira "
                                              "o endereço.");
// "Escolha acima" refers to the kAskEachStart and kUseFile choices, so this message has to appear
// below them.
inline const QString kNoKeyring = QStringLiteral(
    "Nenhum chaveiro do sistema respondeu (GNOME Keyring, KWallet, KeePassXC): a senha não "
    "pode ser guardada nele. Escolha acima e clique em Salvar.");
inline const QString kSaved = QStringLiteral("Salvo. A sincronização começa agora.");
// %1 takes the reason for the failure, placed after the colon.
inline const QString kNotSaved = QStringLiteral("Não foi possível salvar as configurações: %1");
// Stopping ends the sync only: SyncSettings::forget empties the settings and touches no
// appointment on either side.
inline const QString kStopped = QStringLiteral(
    "Sincronização desligada. O Lembrix e o servidor guardam os compromissos que já têm.");
inline const QString kAskPassword =
    QStringLiteral("Digite a senha para sincronizar enquanto o Lembrix estiver aberto.");

// The status bar's idle line, and shorter in the tray's tool tip.
inline const QString kSyncedAt = QStringLiteral("Sincronizado às %1");
inline const QString kSyncing = QStringLiteral("Sincronizando…");
// From here each kind of RunOutcome other than Ok has a pair, a full kStatus sentence and a short
// kTip. %1 follows "às", so it takes a time of day; the tips have no placeholder, and arg() on one
// would only log a warning.
inline const QString kStatusUnreachable =
    QStringLiteral("Sincronização: servidor não alcançado às %1; o Lembrix tenta de novo sozinho.");
inline const QString kTipUnreachable = QStringLiteral("Sincronização: servidor não alcançado");
// Quotes kTitle to say where to correct the address, as the texts for a refused password, a
// calendar not found and a password not given do. All four must follow a change of the title.
inline const QString kStatusHostNotFound = QStringLiteral(
    "Sincronização: servidor não encontrado. Confira o endereço em Sincronizar com o celular.");
inline const QString kTipHostNotFound = QStringLiteral("Sincronização: servidor não encontrado");
inline const QString kStatusCertificate = QStringLiteral(
    "Sincronização: certificado do servidor recusado. Fale com quem cuida do servidor.");
inline const QString kTipCertificate = QStringLiteral("Sincronização: certificado recusado");
inline const QString kStatusUnauthorized =
    QStringLiteral("Sincronização: senha recusada. Digite-a de novo em Sincronizar com o celular.");
inline const QString kTipUnauthorized = QStringLiteral("Sincronização: senha recusada");
inline const QString kStatusNoCalendar = QStringLiteral(
    "Sincronização: calendário não encontrado. Escolha outro em Sincronizar com o celular.");
inline const QString kTipNoCalendar = QStringLiteral("Sincronização: calendário não encontrado");
// Claims that nothing changed, so it is true only of a run that stopped before writing.
inline const QString kStatusMassDeletion = QStringLiteral(
    "Sincronização parada: apagaria a maior parte dos compromissos; nada mudou. Confira o "
    "calendário.");
inline const QString kTipMassDeletion = QStringLiteral("Sincronização parada: nada mudou");
// Opens like kSyncedAt because the run went on to its end; only one write was refused.
inline const QString kStatusRefused = QStringLiteral(
    "Sincronizado às %1, mas o servidor recusou um compromisso; ele vai de novo na próxima.");
inline const QString kTipRefused = QStringLiteral("Sincronização: compromisso recusado");
// For RunOutcome::Kind::Failed, which also covers a tool that is missing or was killed, so it
// names no cause.
inline const QString kStatusFailed =
    QStringLiteral("Sincronização falhou às %1; o Lembrix tenta de novo sozinho.");
inline const QString kTipFailed = QStringLiteral("Sincronização falhou");
// Not the outcome of a run but the state before one: the setup keeps its password in memory and
// none was given yet.
inline const QString kStatusNoPassword =
    QStringLiteral("Sincronização: falta a senha. Digite-a em Sincronizar com o celular.");
inline const QString kTipNoPassword = QStringLiteral("Sincronização: falta a senha");

// One notification for what the person should know of a run.
inline const QString kNoticeSummary = QStringLiteral("Sincronização com o celular");
inline const QString kNoticeRefused = QStringLiteral(
    "O servidor recusou um compromisso: ele fica aqui como está e vai de novo na próxima "
    "sincronização. Se continuar, veja se o calendário está cheio ou encurte a descrição.");
// Goes with RunOutcome::conflict, a flag apart from the kind, so a run that ended Ok can still
// carry it. The version that won is the server's, called the phone's here.
inline const QString kNoticeConflict = QStringLiteral(
    "Um compromisso foi mudado aqui e no celular ao mesmo tempo: ficou a versão do celular.");

} // namespace lembrix::phone::texts
