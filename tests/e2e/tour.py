"""Opens every window of the client once, in one language, and saves a screenshot of each, so a person
can look for clipped, overlapping or missing text:

    dbus-run-session -- /usr/bin/python3 tour.py BUILD_DIR LANG OUT_DIR     (LANG 0 Spanish, 1 Chinese, 2 English)

Windows are found by their captions in that language, so a missing text shows as a failed step."""
import os
import subprocess
import sys
import time

from tarvo_e2e import Session, wait

# Captions the tour presses, per language (Spanish, Chinese, English).
T = {
    "connect": ("Conectado", "登入", "Connect"),
    "disconnect": ("Desconectado", "断开连接", "Disconnect"),
    "user": ("Usuario:", "用户名:", "Username:"),
    "password": ("Contrasena:", "密码:", "Password:"),
    "status": ("Estatus:", "连接状态:", "Status:"),
    "connected": ("Conectar equipo", "已连接上设备", "Connected Device"),
    "param": ("Parametros set", "参数设置", "Parameter Set"),
    "settings": ("Confifuracion de parametros", "参数设置", "Parameter Setting"),
    "tabs": (("Configuraciones de red", "Configurar parametros del equipo", "Configurando parametros CH1",
              "Configurando parametros CH2"),
             ("网络参数设置", "设备参数设置", "通道1检测参数设置", "通道2检测参数设置"),
             ("Network Setting", "Device Param Setting", "CH1 Param Setting", "CH2 Param Setting")),
    "test": ("TEST", "系统测试", "SYSTEM TEST"),
    "test window": ("System Test", "系统测试", "System Test"),
    "save image": ("Salvar imagen", "保存背景图像", "Save Image"),
    # Qt's own buttons, in the language of Qt's translations.
    "ok": ("Aceptar", "确定", "OK"),
    "no": ("No", "否(N)", "No"),
    "question": ("Seguro que quieres desconectar de la red?", "确定要断开网络连接吗?",
                 "Sure you want to disconnect from the network?"),
}


def main(build_dir, lang, out):
    os.makedirs(out, exist_ok=True)
    t = lambda key: T[key][lang]
    s = Session(build_dir, lang=lang)
    n = [0]

    def shot(name):
        n[0] += 1
        s.screenshot(os.path.join(out, "%02d-%s.png" % (n[0], name)))

    def is_window(title, roles=("frame", "dialog")):
        """Every top-level window is a window on the bus (not a "filler"), named as its title shows."""
        role = s.window(title).getRoleName()
        assert role in roles, "%s is a %s" % (title, role)

    try:
        main_title = s.windows()[0].name
        is_window(main_title, ("frame",))
        time.sleep(0.5)  # for the picture only: the window painted
        shot("start")
        s.set_text(t("user"), "pelnordis")
        s.set_text(t("password"), "40719353")
        s.press(t("connect"))
        wait("connected", lambda: s.text(t("status")) == t("connected"), 15)
        time.sleep(6)  # for the picture only: the pictures come 3 + 2 s after connecting
        shot("connected")

        s.press(t("param"))
        is_window(t("settings"))
        time.sleep(1)  # for the picture only: the window painted
        for i, tab in enumerate(t("tabs")):
            s.select_tab(tab)
            time.sleep(0.5)  # for the picture only: the window painted
            shot("settings-%d" % (i + 1))
        s.raise_window(main_title)

        s.press(t("test"))
        is_window(t("test window"))
        time.sleep(0.5)  # for the picture only: the window painted
        shot("test-window")
        s.raise_window(main_title)

        s.press(t("save image"))
        wait("progress window", lambda: s.find_in_windows("progress"), 5)
        is_window("progress", ("dialog",))
        shot("progress")
        wait("background saved", lambda: [m for m in s.messages() if m not in (t("settings"), t("test window"), "progress")], 15)
        shot("message")
        box = [m for m in s.messages() if m not in (t("settings"), t("test window"), "progress")][0]
        s.answer(box, t("ok"))

        s.press(t("disconnect"))
        s.window(t("question"))
        shot("question")
        s.answer(t("question"), t("no"))

        # Without a window manager the last window raised stays on top: the settings and test windows
        # would cover the menu bar.
        s.raise_window(main_title)
        menu = wait("help menu", lambda: s.find(("Ayuda", "帮助", "Help")[lang], "menu item"))
        # Clicked for real: a menu action on the bus would wait for the modal About box to close.
        s.click(menu, 10, 8)
        item = wait("about item", lambda: s.find("关于 Tarvo Client(A)...", "menu item"))
        s.click(item, 20, 8)
        is_window("关于 Tarvo Client", ("dialog",))
        time.sleep(0.5)  # for the picture only: the window painted
        shot("about")
        s.press_in(s.window("关于 Tarvo Client"), "确定")
        print("tour %d: %d windows shown" % (lang, n[0]))
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3])
