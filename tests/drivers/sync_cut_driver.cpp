// lembrix-db with its sync run cut dead at one point, as a kill would cut it:
// the same commands, with a watcher that ends the process there with code 75,
// writing nothing more and recording nothing more.
//   N = 0  once the table's changes are recorded in the sync state's journal,
//          before the table gets them
//   N > 0  once the server acknowledged the run's write number N, before the
//          sync state records it
// A run that never reaches the point ends as lembrix-db would.
// usage: sync_cut_driver N LEMBRIX-DB-ARGUMENTS...
#include "db_tool.h"
#include "sync/apply.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace {

class CutAt : public lembrix::sync::Checkpoints {
public:
    explicit CutAt(int writes) : writes_(writes) {}

    void tableJournaled() override {
        if (writes_ == 0)
            cut();
    }
    void acknowledged(int writes) override {
        if (writes == writes_)
            cut();
    }

private:
    [[noreturn]] static void cut() { std::_Exit(75); }

    int writes_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool number = false;
    const int at = args.isEmpty() ? -1 : args.takeFirst().toInt(&number);
    if (!number || at < 0) {
        std::fputs("usage: sync_cut_driver N LEMBRIX-DB-ARGUMENTS...\n", stderr);
        return 2;
    }
    CutAt cut(at);
    return lembrix::dbTool(args, &cut);
}
