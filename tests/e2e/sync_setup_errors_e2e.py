#!/usr/bin/env python3
"""What goes wrong while setting up the phone's calendar is said in the dialog,
in Portuguese, keeps nothing, and leaves the window usable.

Radicale runs on 127.0.0.1, once plainly and once with a certificate no one
vouches for. The session bus has no keyring on it and starts none. With the
keyboard alone, in "Sincronizar com o celular…": a wrong password, a server
name that does not exist and the refused certificate each give their message
at "Testar"; the right ones pass the test, and "Salvar" then says that no
keyring answered. After each, lembrix.ini holds no [Sync] and no file holds
the password. The dialog closed, an appointment is saved in the window as
always.

usage: sync_setup_errors_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import sys

if "caldav" not in sys.modules:
    try:
        import caldav  # noqa: F401
    except ImportError:  # Debian's python3-caldav lives with Debian's python
        if sys.executable != "/usr/bin/python3":
            os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
        raise

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sync"))
from caldav_server import Server  # noqa: E402
from e2e_session import (Failure, FakeClock, expect_listed, focus_window, keys,  # noqa: E402
                         listed, run_journey, start_accessibility_bus, wait_for)
from sync_session import (Phone, dialog_texts, expect_secret_nowhere,  # noqa: E402
                          open_sync_dialog, wait_for_message)

PASSWORD = "senha-certa-do-celular-4Kd"
START = datetime.datetime(2027, 3, 5, 9, 0).timestamp()


def main():
    return run_journey(journey, __doc__, 2)


def journey(s, lembrix, lembrix_db):
    server = Server({"ana": PASSWORD})
    tls = Server({"ana": PASSWORD}, tls=True)
    try:
        errors_journey(s, lembrix, lembrix_db, server, tls)
    finally:
        server.stop()
        tls.stop()


def errors_journey(s, lembrix, lembrix_db, server, tls):
    Phone(server, "ana", PASSWORD).make_calendar("agenda", "Agenda")
    data, config = s.prepare(lembrix_db, "Tray=0\n")
    start_accessibility_bus(s, activation=False)
    import pyatspi  # reads the bus named in the environment
    s.env["HOME"] = os.path.join(s.tmp, "home")
    os.makedirs(s.env["HOME"])
    ini = os.path.join(config, "lembrix.ini")
    clock = FakeClock(s.tmp, START)
    s.start_program(os.path.abspath(lembrix), config, data, clock)
    main = s.main_window()
    focus_window(s, main)
    dialog = open_sync_dialog(s, pyatspi, main)

    def nothing_kept(after):
        with open(ini, encoding="utf-8") as f:
            if "[Sync]" in f.read():
                raise Failure(f"lembrix.ini holds [Sync] after {after}")
        expect_secret_nowhere(s, PASSWORD, [s.tmp])

    def field(mnemonic, text):
        keys(s, mnemonic, "ctrl+a")
        s.type(text)

    cases = [
        ("a wrong password", server.url("/"), "senha-errada",
         "Usuário ou senha incorretos: o servidor recusou os dois."),
        ("a server that does not exist", "https://nao-existe.invalid/dav/", PASSWORD,
         "Endereço não encontrado: confira o endereço do servidor."),
        ("a refused certificate", tls.url("/"), PASSWORD,
         "O certificado do servidor foi recusado: a conexão não é segura. Confira o endereço "
         "ou fale com quem cuida do servidor."),
    ]
    for what, url, password, said in cases:
        field("alt+e", url)
        field("alt+u", "ana")
        field("alt+s", password)
        keys(s, "alt+t")
        wait_for_message(dialog, said)
        s.shot(what.replace(" ", "-"))
        nothing_kept(what)
        print(f"{what}: said")

    # Right, but with no keyring to keep the password in.
    field("alt+e", server.url("/"))
    field("alt+s", PASSWORD)
    keys(s, "alt+v")
    wait_for_message(dialog, "Nenhum chaveiro do sistema respondeu (GNOME Keyring, KWallet, "
                             "KeePassXC): a senha não pode ser guardada nele. Escolha acima e "
                             "clique em Salvar.")
    for offered in ("Perguntar a senha a cada início do Lembrix (guardada só na memória)",
                    "Guardar a senha no arquivo de senha da sincronização (só você pode lê-lo)"):
        if offered not in dialog_texts(dialog):
            raise Failure(f"the dialog does not offer {offered!r}")
    s.shot("no-keyring")
    nothing_kept("no keyring")

    keys(s, "Escape")
    focus_window(s, main)
    keys(s, "ctrl+n", "Tab")
    s.type("11:00")
    keys(s, "Tab")
    s.type("Depois dos erros")
    keys(s, "ctrl+s")
    wait_for("the save", lambda: len(listed(s, lembrix_db, data)) == 1)
    expect_listed(s, lembrix_db, data, ["5/3/2027 11:00 Depois dos erros"], "after the errors")
    nothing_kept("the save")


if __name__ == "__main__":
    sys.exit(main())
