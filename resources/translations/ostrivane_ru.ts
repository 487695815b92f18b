<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AboutWindow</name>
    <message>
        <source>Click here for version details</source>
        <translation>Нажмите, чтобы узнать подробности о версии</translation>
    </message>
    <message>
        <source>Ostrivane powered by Marendowle</source>
        <translation>Ostrivane на платформе Marendowle</translation>
    </message>
    <message>
        <source>Version: </source>
        <translation>Версия: </translation>
    </message>
</context>
<context>
    <name>AudioGrabberCommander</name>
    <message>
        <source>Initialize Audio Recording</source>
        <translation>Подготовка записи звука</translation>
    </message>
    <message>
        <source>Starting Audio Grabbing</source>
        <translation>Запуск захвата звука</translation>
    </message>
    <message>
        <source>Stopping Audio Capturing</source>
        <translation>Остановка захвата звука</translation>
    </message>
</context>
<context>
    <name>AudioMixerLine</name>
    <message>
        <source>Select audio sources</source>
        <translation>Выберите источники звука</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Выключить звук</translation>
    </message>
    <message>
        <source>Mono</source>
        <translation>Моно</translation>
    </message>
</context>
<context>
    <name>AudioMixerWindow</name>
    <message>
        <source>AUDIO MIXER</source>
        <translation>МИКШЕР</translation>
    </message>
    <message>
        <source>MASTER</source>
        <translation>ОБЩИЙ</translation>
    </message>
    <message>
        <source>MUTE</source>
        <translation>ВЫКЛ. ЗВУК</translation>
    </message>
    <message>
        <source>dB</source>
        <translation>дБ</translation>
    </message>
    <message>
        <source>-dB</source>
        <translation>-дБ</translation>
    </message>
    <message>
        <source>+dB</source>
        <translation>+дБ</translation>
    </message>
    <message>
        <source>ADD SOURCE</source>
        <translation>+ ИСТОЧНИК</translation>
    </message>
    <message>
        <source>AUTO MIX</source>
        <translation>АВТОМИКС</translation>
    </message>
    <message>
        <source>When Auto-mix is on, Camera mode would broadcast only the Certified Device audio input (or the system&apos;s Default Audio Device input if no Certified Device is connected)</source>
        <translation>Когда автомикс включён, в режиме камеры транслируется только звук сертифицированного устройства (или системного устройства по умолчанию, если сертифицированное устройство не подключено)</translation>
    </message>
    <message>
        <source>Headphone monitor</source>
        <translation>Прослушивание в наушниках</translation>
    </message>
    <message>
        <source>Mono mode</source>
        <translation>Режим моно</translation>
    </message>
    <message>
        <source>Sum</source>
        <translation>Сумма</translation>
    </message>
    <message>
        <source>Average</source>
        <translation>Среднее</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Левый</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Правый</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Select audio sources</source>
        <translation>Выберите источники звука</translation>
    </message>
    <message>
        <source>This audio device already exists!</source>
        <translation>Это звуковое устройство уже добавлено!</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
</context>
<context>
    <name>BroadcastWindow</name>
    <message>
        <source>FPS</source>
        <translation>К/С</translation>
    </message>
    <message>
        <source>Frame rate, in frames per second</source>
        <translation>Частота кадров, в кадрах в секунду</translation>
    </message>
    <message>
        <source>KBIT/S</source>
        <translation>КБИТ/С</translation>
    </message>
    <message>
        <source>Bandwidth, in kilobits per second</source>
        <translation>Скорость передачи, в килобитах в секунду</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>ЦП</translation>
    </message>
    <message>
        <source>Processor load, in percent</source>
        <translation>Загрузка процессора, в процентах</translation>
    </message>
</context>
<context>
    <name>CamPropertiesWindow</name>
    <message>
        <source>CAM PROPERTIES</source>
        <translation>СВОЙСТВА КАМЕРЫ</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>Color Space</source>
        <translation>Цветовое пространство</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>СОХРАНИТЬ</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
</context>
<context>
    <name>ColorCorrectionWindow</name>
    <message>
        <source>COLOR CORRECTION</source>
        <translation>ЦВЕТОКОРРЕКЦИЯ</translation>
    </message>
    <message>
        <source>video level</source>
        <translation>уровень видео</translation>
    </message>
    <message>
        <source>luma level</source>
        <translation>уровень яркости</translation>
    </message>
    <message>
        <source>chroma level</source>
        <translation>уровень цветности</translation>
    </message>
    <message>
        <source>chroma shift</source>
        <translation>сдвиг цветности</translation>
    </message>
    <message>
        <source>Enable Color Correction</source>
        <translation>Включить цветокоррекцию</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>RESET</source>
        <translation>СБРОС</translation>
    </message>
    <message>
        <source>Back to the picture as it comes in</source>
        <translation>Вернуть изображение таким, каким оно приходит</translation>
    </message>
</context>
<context>
    <name>CroppingWinBox</name>
    <message>
        <source>SAVE</source>
        <translation>СОХРАНИТЬ</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Слева</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Сверху</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Справа</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Снизу</translation>
    </message>
</context>
<context>
    <name>DeviceConfInputItemWidget</name>
    <message>
        <source>Left</source>
        <translation>Левый</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Правый</translation>
    </message>
    <message>
        <source>The lit lamp marks the input in use: click a row to use its input</source>
        <translation>Горящая лампа отмечает используемый вход: нажмите на строку, чтобы выбрать её вход</translation>
    </message>
</context>
<context>
    <name>DeviceConfigWnd</name>
    <message>
        <source>VIDEO INPUT PREVIEW</source>
        <translation>ПРОСМОТР ВИДЕОВХОДА</translation>
    </message>
    <message>
        <source>AUDIO INPUT PREVIEW</source>
        <translation>ПРОСМОТР АУДИОВХОДА</translation>
    </message>
    <message>
        <source>Select Video Input</source>
        <translation>Выберите видеовход</translation>
    </message>
    <message>
        <source>Select Audio Input</source>
        <translation>Выберите аудиовход</translation>
    </message>
    <message>
        <source>CAPTURE DEVICE CONFIGURATION</source>
        <translation>НАСТРОЙКА УСТРОЙСТВА ЗАХВАТА</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
    <message>
        <source>FINISH</source>
        <translation>ГОТОВО</translation>
    </message>
    <message>
        <source>%1 Configuration</source>
        <translation>Настройка %1</translation>
    </message>
</context>
<context>
    <name>DownloadToFile</name>
    <message>
        <source>Download refused</source>
        <translation>Загрузка отклонена</translation>
    </message>
    <message>
        <source>Too many redirects</source>
        <translation>Слишком много перенаправлений</translation>
    </message>
    <message>
        <source>Redirected to an unsupported address</source>
        <translation>Перенаправление на неподдерживаемый адрес</translation>
    </message>
    <message>
        <source>Insecure redirect</source>
        <translation>Небезопасное перенаправление</translation>
    </message>
    <message>
        <source>Download aborted</source>
        <translation>Загрузка прервана</translation>
    </message>
    <message>
        <source>Redirected</source>
        <translation>Перенаправлено</translation>
    </message>
    <message>
        <source>Received %1 bytes of %2</source>
        <translation>Получено %1 байт из %2</translation>
    </message>
    <message>
        <source>SSL error</source>
        <translation>Ошибка SSL</translation>
    </message>
</context>
<context>
    <name>EditHotKey</name>
    <message>
        <source>No shortcut</source>
        <translation>Нет сочетания клавиш</translation>
    </message>
    <message>
        <source>Disable shortcut key</source>
        <translation>Отключить сочетание клавиш</translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation>Вернуть по умолчанию</translation>
    </message>
</context>
<context>
    <name>GlobalCommander</name>
    <message>
        <source>Plugin installer error</source>
        <translation>Ошибка установки модуля</translation>
    </message>
    <message>
        <source>Can&apos;t install plugin</source>
        <translation>Не удалось установить модуль</translation>
    </message>
    <message>
        <source>Plugin installer</source>
        <translation>Установка модуля</translation>
    </message>
    <message>
        <source>Ostrivane should be restarted||after plugin installation.</source>
        <translation>После установки модуля||Ostrivane нужно перезапустить.</translation>
    </message>
    <message>
        <source>Initialize Capture Devices</source>
        <translation>Подготовка устройств захвата</translation>
    </message>
    <message>
        <source>certified</source>
        <translation>сертифицировано</translation>
    </message>
    <message>
        <source>To begin game casting, please open a DirectX||or OpenGL game and press </source>
        <translation>Чтобы начать трансляцию игры, откройте игру||на DirectX или OpenGL и нажмите </translation>
    </message>
    <message>
        <source>&quot;GO LIVE&quot;</source>
        <translation>«В ЭФИР»</translation>
    </message>
    <message>
        <source>Game mode can not start because||DirectX testing returned an error</source>
        <translation>Игровой режим не запускается:||проверка DirectX завершилась ошибкой</translation>
    </message>
    <message>
        <source>It appears that you don&apos;t have any||audio source selected.||Is this intentional?</source>
        <translation>Похоже, не выбран ни один||источник звука.||Так и задумано?</translation>
    </message>
    <message>
        <source>Starting.....</source>
        <translation>Запуск.....</translation>
    </message>
    <message>
        <source>Get Audio Device List</source>
        <translation>Получение списка звуковых устройств</translation>
    </message>
    <message>
        <source>Starting Pin Graph</source>
        <translation>Запуск графа обработки</translation>
    </message>
    <message>
        <source>Stopping.....</source>
        <translation>Остановка.....</translation>
    </message>
    <message>
        <source>Frame count limit reached</source>
        <translation>Достигнут предел числа кадров</translation>
    </message>
    <message>
        <source>frames</source>
        <translation>кадров</translation>
    </message>
    <message>
        <source>Your preview has been stopped because there is||a time limit on using the preview only mode.||You can click &quot;Go Live&quot; again||to start another preview</source>
        <translation>Предпросмотр остановлен: режим только предпросмотра||ограничен по времени.||Нажмите «В эфир» ещё раз,||чтобы снова начать предпросмотр</translation>
    </message>
    <message>
        <source>Ostrivane has detected problems with your web camera.||We disabled the following web camera(&apos;s):</source>
        <translation>Ostrivane обнаружил неполадки с веб-камерой.||Отключены следующие веб-камеры:</translation>
    </message>
    <message>
        <source>Ostrivane cannot start.</source>
        <translation>Ostrivane не может запуститься.</translation>
    </message>
    <message>
        <source>Initialization</source>
        <translation>Инициализация</translation>
    </message>
    <message>
        <source>Starting ...</source>
        <translation>Запуск ...</translation>
    </message>
    <message>
        <source>The settings of %1 could not be read||and were reset to their defaults.</source>
        <translation>Не удалось прочитать настройки «%1»,||они сброшены к значениям по умолчанию.</translation>
    </message>
    <message>
        <source>LOW FPS: LOWER RESOLUTION</source>
        <translation>НИЗКИЙ FPS: СНИЗЬТЕ РАЗРЕШЕНИЕ</translation>
    </message>
    <message>
        <source>LOW FPS: LOWER QUALITY</source>
        <translation>НИЗКИЙ FPS: СНИЗЬТЕ КАЧЕСТВО</translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>Username</source>
        <translation>Имя пользователя</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>No Marendowle account?</source>
        <translation>Нет учётной записи Marendowle?</translation>
    </message>
    <message>
        <source>Register now and broadcast live</source>
        <translation>Зарегистрируйтесь и выходите в эфир</translation>
    </message>
    <message>
        <source>in a click!</source>
        <translation>одним нажатием!</translation>
    </message>
    <message>
        <source>REGISTER</source>
        <translation>РЕГИСТРАЦИЯ</translation>
    </message>
    <message>
        <source>FORGOT?</source>
        <translation>ЗАБЫЛИ?</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>ВОЙТИ</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
    <message>
        <source>Remember me</source>
        <translation>Запомнить меня</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Show Ostrivane</source>
        <translation>Показать Ostrivane</translation>
    </message>
    <message>
        <source>Show Control Bar</source>
        <translation>Показать панель управления</translation>
    </message>
    <message>
        <source>Go Live</source>
        <translation>В эфир</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Logoff</source>
        <translation>Выйти из учётной записи</translation>
    </message>
    <message>
        <source>Open at Login</source>
        <translation>Открывать при входе в систему</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
</context>
<context>
    <name>MessageCheckWindow</name>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>Always</source>
        <translation>Всегда</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Никогда</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Always switch to Windows Basic</source>
        <translation>Всегда переключаться на Windows Basic</translation>
    </message>
</context>
<context>
    <name>MessageWindow</name>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Далее</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
</context>
<context>
    <name>ReconnectCommander</name>
    <message>
        <source>Could not reconnect after %1 retries</source>
        <translation>Не удалось переподключиться после %1 попыток</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Переподключение</translation>
    </message>
    <message>
        <source>Try to reconnect (%1 of %2) after 10...</source>
        <translation>Повторное подключение (%1 из %2) через 10...</translation>
    </message>
    <message>
        <source>Try to reconnect (%1 of %2) after %3...</source>
        <translation>Повторное подключение (%1 из %2) через %3...</translation>
    </message>
    <message>
        <source>Reconnecting (%1 of %2)...</source>
        <translation>Переподключение (%1 из %2)...</translation>
    </message>
</context>
<context>
    <name>SaveRecordingWindow</name>
    <message>
        <source>SAVE YOUR RECORDING</source>
        <translation>СОХРАНИТЕ ЗАПИСЬ</translation>
    </message>
    <message>
        <source>Name your recording to save:</source>
        <translation>Название записи для сохранения:</translation>
    </message>
    <message>
        <source>DELETE RECORDING</source>
        <translation>УДАЛИТЬ ЗАПИСЬ</translation>
    </message>
    <message>
        <source>SAVE RECORDING</source>
        <translation>СОХРАНИТЬ ЗАПИСЬ</translation>
    </message>
</context>
<context>
    <name>SuggestionWindow</name>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Don&apos;t show me any more quality suggestions</source>
        <translation>Больше не предлагать смену качества</translation>
    </message>
</context>
<context>
    <name>TranslateConst</name>
    <message>
        <source>Mobile Quality</source>
        <translation>Мобильное качество</translation>
    </message>
    <message>
        <source>Normal Quality</source>
        <translation>Обычное качество</translation>
    </message>
    <message>
        <source>Medium Quality</source>
        <translation>Среднее качество</translation>
    </message>
    <message>
        <source>High Quality</source>
        <translation>Высокое качество</translation>
    </message>
    <message>
        <source>HD Quality</source>
        <translation>Качество HD</translation>
    </message>
    <message>
        <source>Medium + Mobile</source>
        <translation>Среднее + мобильное</translation>
    </message>
    <message>
        <source>High + Medium + Mobile</source>
        <translation>Высокое + ср. + моб.</translation>
    </message>
    <message>
        <source>HD + Medium + Mobile</source>
        <translation>HD + среднее + мобильное</translation>
    </message>
    <message>
        <source>HD + High + Medium + Mobile</source>
        <translation>HD + выс. + ср. + моб.</translation>
    </message>
    <message>
        <source>Optimized gaming mode</source>
        <translation>Оптимизированный игровой режим</translation>
    </message>
    <message>
        <source>Custom Quality</source>
        <translation>Своё качество</translation>
    </message>
</context>
<context>
    <name>UpdateWin</name>
    <message>
        <source>OSTRIVANE UPDATE</source>
        <translation>ОБНОВЛЕНИЕ OSTRIVANE</translation>
    </message>
    <message>
        <source>A new version of Ostrivane is available!</source>
        <translation>Доступна новая версия Ostrivane!</translation>
    </message>
    <message>
        <source>Release Notes:</source>
        <translation>Что нового:</translation>
    </message>
    <message>
        <source>Install Update</source>
        <translation>Установить обновление</translation>
    </message>
    <message>
        <source>Remind Me Later</source>
        <translation>Напомнить позже</translation>
    </message>
    <message>
        <source>Skip This Version</source>
        <translation>Пропустить эту версию</translation>
    </message>
</context>
<context>
    <name>V4l2ControlsDialog</name>
    <message>
        <source>This device has no settings.</source>
        <translation>У этого устройства нет настроек.</translation>
    </message>
</context>
</TS>
