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
        <translation>ИСТОЧНИК</translation>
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
        <translation>Звук в наушники</translation>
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
    <message>
        <source>STOP</source>
        <translation>СТОП</translation>
    </message>
    <message>
        <source>MIXER</source>
        <translation>МИКШЕР</translation>
    </message>
    <message>
        <source>MINIMIZE</source>
        <translation>СВЕРНУТЬ</translation>
    </message>
    <message>
        <source>ZOOM IN</source>
        <translation>КРУПНЕЕ</translation>
    </message>
    <message>
        <source>ZOOM OUT</source>
        <translation>МЕЛЬЧЕ</translation>
    </message>
    <message>
        <source>3D MIX</source>
        <translation>3D-МИКС</translation>
    </message>
    <message>
        <source>2D MIX</source>
        <translation>2D-МИКС</translation>
    </message>
    <message>
        <source>SCREEN</source>
        <translation>ЭКРАН</translation>
    </message>
    <message>
        <source>CAMERA</source>
        <translation>КАМЕРА</translation>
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
        <translation>Не задано</translation>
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
        <source>Error connecting to server</source>
        <translation>Ошибка подключения к серверу</translation>
    </message>
    <message>
        <source>Error opening camera (it can be busy)</source>
        <translation>Не удалось открыть камеру (возможно, она занята)</translation>
    </message>
    <message>
        <source>Error opening audio device</source>
        <translation>Не удалось открыть звуковое устройство</translation>
    </message>
    <message>
        <source>Capture Card asynhronization detected</source>
        <translation>Обнаружена рассинхронизация платы захвата</translation>
    </message>
    <message>
        <source>You computer CPU is not able to encode at the desired quality,||bitrate and frame rate resulting in dropped frames.||Please lower the quality setting and start streaming again. If you are doing double||or triple bit rate encoding, please reduce to the lower number of streams.</source>
        <translation>Процессор компьютера не успевает кодировать с выбранным качеством,||скоростью и частотой кадров, и кадры теряются.||Понизьте качество и начните трансляцию снова. Если вы передаёте два||или три потока, уменьшите их число.</translation>
    </message>
    <message>
        <source>No audio is coming in from your selected audio||device. Please fix it or change||to a different device in the Preferences dialog box.</source>
        <translation>С выбранного звукового устройства||не поступает звук. Исправьте это или выберите||другое устройство в окне настроек.</translation>
    </message>
    <message>
        <source>Error initialization VP6 encoder</source>
        <translation>Ошибка запуска кодировщика VP6</translation>
    </message>
    <message>
        <source>Error initialization H264VSofts encoder</source>
        <translation>Ошибка запуска кодировщика H264VSofts</translation>
    </message>
    <message>
        <source>Camera error</source>
        <translation>Ошибка камеры</translation>
    </message>
    <message>
        <source>Recording Desktop error</source>
        <translation>Ошибка записи рабочего стола</translation>
    </message>
    <message>
        <source>Audio recording error</source>
        <translation>Ошибка записи звука</translation>
    </message>
    <message>
        <source>You have problem with internet connection.||Try to set lower bandwith</source>
        <translation>Неполадки с подключением к интернету.||Попробуйте выбрать меньшую скорость</translation>
    </message>
    <message>
        <source>Ostrivane ran out of memory.||Please close other memory-intensive applications||and restart Ostrivane</source>
        <translation>Ostrivane не хватило памяти.||Закройте другие программы, занимающие много памяти,||и перезапустите Ostrivane</translation>
    </message>
    <message>
        <source>The selected quality has no stream profiles</source>
        <translation>У выбранного качества нет профилей потоков</translation>
    </message>
    <message>
        <source>Error initialization AAC audio encoder</source>
        <translation>Ошибка запуска кодировщика звука AAC</translation>
    </message>
    <message>
        <source>Ostrivane has detected an problem with||DirectX 10 rendering.||Ostrivane will use OpenGl for 2D/3D mixing</source>
        <translation>Ostrivane обнаружил неполадку||отрисовки DirectX 10.||Для 2D/3D-микса будет использован OpenGL</translation>
    </message>
    <message>
        <source>Ostrivane has detected an problem with OpenGL,||some features are disabled because of||this reason. Updating your video card drivers||might resolve this issue</source>
        <translation>Ostrivane обнаружил неполадку OpenGL,||поэтому некоторые функции отключены.||Обновление драйверов видеокарты||может устранить неполадку</translation>
    </message>
    <message>
        <source>Ostrivane has detected an problem with||software 3D rendering.||Ostrivane will use another renderer for||the next 2D/3D mixing</source>
        <translation>Ostrivane обнаружил неполадку||программной 3D-отрисовки.||Для следующего 2D/3D-микса||будет выбран другой способ отрисовки</translation>
    </message>
    <message>
        <source>Ostrivane has detected an problem with||simple 2D rendering.||Ostrivane will use another renderer for||the next 2D/3D mixing</source>
        <translation>Ostrivane обнаружил неполадку||простой 2D-отрисовки.||Для следующего 2D/3D-микса||будет выбран другой способ отрисовки</translation>
    </message>
    <message>
        <source>Ostrivane has detected an problem with||DirectX 9.||Updating your video card drivers||and DirectX might resolve this issue</source>
        <translation>Ostrivane обнаружил неполадку||DirectX 9.||Обновление драйверов видеокарты||и DirectX может устранить неполадку</translation>
    </message>
    <message>
        <source>Ostrivane has detected an problem with||DirectX 10, some features are disabled because||of this reason. Updating your video card drivers||and DirectX might resolve this issue</source>
        <translation>Ostrivane обнаружил неполадку DirectX 10,||поэтому некоторые функции отключены.||Обновление драйверов видеокарты||и DirectX может устранить неполадку</translation>
    </message>
    <message>
        <source>Initialize About Box</source>
        <translation>Подготовка окна «О программе»</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Unable to open web page</source>
        <translation>Не удалось открыть веб-страницу</translation>
    </message>
    <message>
        <source>File download error</source>
        <translation>Ошибка загрузки файла</translation>
    </message>
    <message>
        <source>File downloader error</source>
        <translation>Ошибка загрузчика файлов</translation>
    </message>
    <message>
        <source>Error opening save file: </source>
        <translation>Не удалось открыть файл для записи: </translation>
    </message>
    <message>
        <source>Error writing to file: </source>
        <translation>Ошибка записи в файл: </translation>
    </message>
    <message>
        <source>Initialize Login Window</source>
        <translation>Подготовка окна входа</translation>
    </message>
    <message>
        <source>Invalid password format</source>
        <translation>Недопустимый пароль</translation>
    </message>
    <message>
        <source>Your password must contain only latin letters||and digits.||Please change your password and retry.</source>
        <translation>Пароль может содержать только латинские буквы||и цифры.||Смените пароль и повторите попытку.</translation>
    </message>
    <message>
        <source>Logging in</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>Login failed</source>
        <translation>Войти не удалось</translation>
    </message>
    <message>
        <source>Waiting for channels list</source>
        <translation>Ожидание списка каналов</translation>
    </message>
    <message>
        <source>Connection with server failed,||channels list is not received</source>
        <translation>Связь с сервером прервалась,||список каналов не получен</translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation>Не удалось подключиться</translation>
    </message>
    <message>
        <source>The service could not be reached,||so your password was not checked.||Check the network connection and retry.</source>
        <translation>Сервис недоступен,||поэтому пароль не проверен.||Проверьте подключение к сети и повторите попытку.</translation>
    </message>
    <message>
        <source>Initialize Updater</source>
        <translation>Подготовка обновления</translation>
    </message>
    <message>
        <source>Your current version is</source>
        <translation>Ваша текущая версия:</translation>
    </message>
    <message>
        <source>Downloading update:</source>
        <translation>Загрузка обновления:</translation>
    </message>
    <message>
        <source>Autoupdate error</source>
        <translation>Ошибка автообновления</translation>
    </message>
    <message>
        <source>An SSL network error has occured.||We will retry updating in an hour.</source>
        <translation>Произошла сетевая ошибка SSL.||Обновление будет повторено через час.</translation>
    </message>
    <message>
        <source>Autoupdate Error</source>
        <translation>Ошибка автообновления</translation>
    </message>
    <message>
        <source>Error update!</source>
        <translation>Ошибка обновления!</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Внимание</translation>
    </message>
    <message>
        <source>The picture can not be cropped||while broadcasting.</source>
        <translation>Во время трансляции||кадрировать изображение нельзя.</translation>
    </message>
    <message>
        <source>Initialize Broadcasting Window</source>
        <translation>Подготовка панели трансляции</translation>
    </message>
    <message>
        <source>Stop broadcasting?</source>
        <translation>Остановить трансляцию?</translation>
    </message>
    <message>
        <source>The control bar stays while you are live.||Stop the broadcast now?</source>
        <translation>Панель управления остаётся, пока идёт эфир.||Остановить трансляцию сейчас?</translation>
    </message>
    <message>
        <source>CPU ABOVE 80%</source>
        <translation>ЦП ЗАГРУЖЕН БОЛЕЕ 80%</translation>
    </message>
    <message>
        <source>TRY CLOSING OTHER APP</source>
        <translation>ЗАКРОЙТЕ ДРУГИЕ ПРОГРАММЫ</translation>
    </message>
    <message>
        <source>OR STOP AND LOWER CPU QUALITY</source>
        <translation>ИЛИ ПОНИЗЬТЕ КАЧЕСТВО</translation>
    </message>
    <message>
        <source>INTERNET TO SLOW FOR QUALITY</source>
        <translation>МЕДЛЕННЫЙ ИНТЕРНЕТ</translation>
    </message>
    <message>
        <source>AVOID SHARED CONNECTIONS</source>
        <translation>НЕ ДЕЛИТЕ ПОДКЛЮЧЕНИЕ</translation>
    </message>
    <message>
        <source>OR STOP AND LOWER QUALITY</source>
        <translation>ИЛИ ПОНИЗЬТЕ КАЧЕСТВО</translation>
    </message>
    <message>
        <source>LOST INTERNET CONNECTION</source>
        <translation>ПОТЕРЯНО ПОДКЛЮЧЕНИЕ</translation>
    </message>
    <message>
        <source>ATTEMPTING TO RECONNECT</source>
        <translation>ПОВТОРНОЕ ПОДКЛЮЧЕНИЕ</translation>
    </message>
    <message>
        <source>LOCAL MP4 STILL RECORDING</source>
        <translation>ЗАПИСЬ MP4 ИДЁТ</translation>
    </message>
    <message>
        <source>PERFECT STREAMING</source>
        <translation>ЭФИР ИДЁТ ОТЛИЧНО</translation>
    </message>
    <message>
        <source>LOCAL MP4 NOT RECORDING</source>
        <translation>ЗАПИСЬ MP4 НЕ ИДЁТ</translation>
    </message>
    <message>
        <source>Initialize Main Window</source>
        <translation>Подготовка главного окна</translation>
    </message>
    <message>
        <source>Preview Only (Time Limit)</source>
        <translation>Только предпросмотр (ограничено по времени)</translation>
    </message>
    <message>
        <source>Processing %1%</source>
        <translation>Обработка: %1%</translation>
    </message>
    <message>
        <source>Ostrivane does not support||HD mode for DV cameras.||Please change your DV camera to SD.</source>
        <translation>Ostrivane не поддерживает||режим HD для DV-камер.||Переключите DV-камеру в режим SD.</translation>
    </message>
    <message>
        <source>Kbps</source>
        <translation>Кбит/с</translation>
    </message>
    <message>
        <source>No Camera</source>
        <translation>Без камеры</translation>
    </message>
    <message>
        <source>Are you sure that you would like to delete||this recording on the Marendowle server?</source>
        <translation>Удалить эту запись||с сервера Marendowle?</translation>
    </message>
    <message>
        <source>Initialize Settings Window</source>
        <translation>Подготовка окна настроек</translation>
    </message>
    <message>
        <source>stereo</source>
        <translation>стерео</translation>
    </message>
    <message>
        <source>mono</source>
        <translation>моно</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>Audio capture could not start</source>
        <translation>Не удалось начать захват звука</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>In use by another program</source>
        <translation>Занято другой программой</translation>
    </message>
    <message>
        <source>Choose recording folder</source>
        <translation>Выберите папку для записей</translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation>Открыть изображение</translation>
    </message>
    <message>
        <source>Save Logs</source>
        <translation>Сохранение журналов</translation>
    </message>
    <message>
        <source>Your logs has been saved to the desktop as||&quot;OstrivaneLogs.zip&quot;.</source>
        <translation>Журналы сохранены на рабочий стол||в файл «OstrivaneLogs.zip».</translation>
    </message>
    <message>
        <source>Unable to save the logs</source>
        <translation>Не удалось сохранить журналы</translation>
    </message>
    <message>
        <source>Empty hotkey</source>
        <translation>Не задано сочетание клавиш</translation>
    </message>
    <message>
        <source>Target frame rate should be in range %1-%2</source>
        <translation>Частота кадров должна быть от %1 до %2</translation>
    </message>
    <message>
        <source>Bitrate should be in range %1-%2</source>
        <translation>Скорость должна быть от %1 до %2</translation>
    </message>
    <message>
        <source>Keyframe interval should be in range %1-%2</source>
        <translation>Интервал ключевых кадров должен быть от %1 до %2</translation>
    </message>
    <message>
        <source>Resolution should be in range %1x%2 - %3x%4</source>
        <translation>Разрешение должно быть от %1x%2 до %3x%4</translation>
    </message>
    <message>
        <source>Hotkeys is duplicate</source>
        <translation>Сочетания клавиш повторяются</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Своё</translation>
    </message>
    <message>
        <source>Error opening camera</source>
        <translation>Не удалось открыть камеру</translation>
    </message>
    <message>
        <source>Your camera might be locked||by another program.</source>
        <translation>Возможно, камера занята||другой программой.</translation>
    </message>
    <message>
        <source>Mix will change according to broadcasting mode.||On Camera mode, broadcast Camera Audio only.||On all other modes, broadcast a 50:50 mix of Camera and Screen Audio sources.</source>
        <translation>Микс меняется вместе с режимом трансляции.||В режиме камеры передаётся только звук камеры.||В остальных режимах — звук камеры и экрана поровну.</translation>
    </message>
    <message>
        <source>Initialize Memory Suggestion</source>
        <translation>Подготовка совета о памяти</translation>
    </message>
    <message>
        <source>Initialize Quality Suggestion</source>
        <translation>Подготовка совета о качестве</translation>
    </message>
    <message>
        <source>Your computer is about to run out of physical||memory and will start to use disk memory,||which might hurt performance.||Please close some programs to resolve this issue</source>
        <translation>Физическая память компьютера почти||закончилась, и скоро будет использоваться диск,||что может замедлить работу.||Закройте некоторые программы</translation>
    </message>
    <message>
        <source>It seems that the broadcast is not able to reach||the FPS requested. You might want to lower||the quality in the Broadcast tab.</source>
        <translation>Похоже, трансляция не достигает||заданной частоты кадров.||Попробуйте снизить качество||на вкладке «Эфир».</translation>
    </message>
    <message>
        <source>It seems that the camera cannot reach the FPS||requested. You can reduce camera resolution||(Video tab, Settings button), or increase the light</source>
        <translation>Камера не достигает заданной частоты||кадров. Снизьте её разрешение||(«Видео», кнопка «Свойства»)||или добавьте света</translation>
    </message>
    <message>
        <source>It seems that the broadcast is not able to reach||the FPS requested. You might want to reduce your||screen resolution to 1024 x 768.</source>
        <translation>Похоже, трансляция не достигает||заданной частоты кадров.||Попробуйте уменьшить разрешение||экрана до 1024 x 768.</translation>
    </message>
    <message>
        <source>It seems that the broadcast is not able to reach||the FPS requested. You might want to lower||the quality in the main Ostrivane dialog.</source>
        <translation>Похоже, трансляция не достигает||заданной частоты кадров.||Попробуйте снизить качество||в главном окне Ostrivane.</translation>
    </message>
    <message>
        <source>Quality resolution suggestion</source>
        <translation>Совет о качестве</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>The language you chose applies||the next time Ostrivane starts.</source>
        <translation>Выбранный язык вступит в силу||при следующем запуске Ostrivane.</translation>
    </message>
    <message>
        <source>Ostrivane stays open while you are live.||Stop the broadcast now?</source>
        <translation>Ostrivane остаётся открытым, пока идёт эфир.||Остановить трансляцию сейчас?</translation>
    </message>
    <message>
        <source>default</source>
        <translation>по умолчанию</translation>
    </message>
    <message>
        <source>You cannot delete all audio sources.||If you want no audio, you can use the master||volume to mute it.</source>
        <translation>Нельзя удалить все источники звука.||Чтобы выключить звук, используйте||общую громкость.</translation>
    </message>
    <message>
        <source>Device settings are not available while the audio mixer is open.</source>
        <translation>Настройки устройства недоступны, пока открыт микшер.</translation>
    </message>
    <message>
        <source>Device settings are not available during a broadcast.</source>
        <translation>Настройки устройства недоступны во время трансляции.</translation>
    </message>
    <message>
        <source>No writing access</source>
        <translation>Нет доступа на запись</translation>
    </message>
    <message>
        <source>The server refused the stream.||Check the stream key and the channel,||then go live again.</source>
        <translation>Сервер отклонил поток.||Проверьте ключ потока и канал,||затем снова начните трансляцию.</translation>
    </message>
    <message>
        <source>LOW FPS: LOWER RESOLUTION</source>
        <translation>НИЗКИЙ FPS: СНИЗЬТЕ РАЗРЕШЕНИЕ</translation>
    </message>
    <message>
        <source>LOW FPS: LOWER QUALITY</source>
        <translation>НИЗКИЙ FPS: СНИЗЬТЕ КАЧЕСТВО</translation>
    </message>
    <message>
        <source>There are currently no audio channels selected for recording.||You need to have at least one audio channel selected.||You can add audio channels through the settings.</source>
        <translation>Сейчас для записи не выбран ни один звуковой канал.||Нужно выбрать хотя бы один звуковой канал.||Звуковые каналы добавляются в настройках.</translation>
    </message>
    <message>
        <source>Initialize Mixer</source>
        <translation>Подготовка микшера</translation>
    </message>
    <message>
        <source>Initialize Camera Grabber</source>
        <translation>Подготовка захвата камеры</translation>
    </message>
    <message>
        <source>Starting Camera</source>
        <translation>Запуск камеры</translation>
    </message>
    <message>
        <source>Stopping Camera</source>
        <translation>Остановка камеры</translation>
    </message>
    <message>
        <source>Lost Signal</source>
        <translation>Нет сигнала</translation>
    </message>
    <message>
        <source>Initialize Frame Grabber</source>
        <translation>Подготовка захвата кадров</translation>
    </message>
    <message>
        <source>Starting Source</source>
        <translation>Запуск источника</translation>
    </message>
    <message>
        <source>Initialize Source</source>
        <translation>Подготовка источника</translation>
    </message>
    <message>
        <source>Starting 3D Effect</source>
        <translation>Запуск 3D-эффекта</translation>
    </message>
    <message>
        <source>Stopping 3D Effect</source>
        <translation>Остановка 3D-эффекта</translation>
    </message>
    <message>
        <source>2D/3D mixing</source>
        <translation>Микширование 2D/3D</translation>
    </message>
    <message>
        <source>No renderer could draw the 2D/3D mix at this output size.||Only the screen or the camera alone can be broadcast.</source>
        <translation>Ни один отрисовщик не может вывести 2D/3D-микс в этом размере.||Транслировать можно только экран или только камеру.</translation>
    </message>
    <message>
        <source>Initialize preview</source>
        <translation>Подготовка просмотра</translation>
    </message>
    <message>
        <source>Initializing preview</source>
        <translation>Подготовка просмотра…</translation>
    </message>
    <message>
        <source>Initialize Encoder</source>
        <translation>Подготовка кодировщика</translation>
    </message>
    <message>
        <source>Initialize H264 Encoder</source>
        <translation>Подготовка кодировщика H264</translation>
    </message>
    <message>
        <source>Starting H264 Encoder</source>
        <translation>Запуск кодировщика H264</translation>
    </message>
    <message>
        <source>Stopping H264 encoder</source>
        <translation>Остановка кодировщика H264</translation>
    </message>
    <message>
        <source>Starting H264VSofts Encoder</source>
        <translation>Запуск кодировщика H264VSofts</translation>
    </message>
    <message>
        <source>Stopping H264VSofts Encoder</source>
        <translation>Остановка кодировщика H264VSofts</translation>
    </message>
    <message>
        <source>Initialize Mp3 Encoder</source>
        <translation>Подготовка кодировщика MP3</translation>
    </message>
    <message>
        <source>Starting Audio Encoder</source>
        <translation>Запуск кодировщика звука</translation>
    </message>
    <message>
        <source>The recording %1 was interrupted; it has been finished (%2 s).</source>
        <translation>Запись %1 была прервана; она завершена (%2 с).</translation>
    </message>
    <message>
        <source>The interrupted recording %1 could not be finished (%2); it is left as it is.</source>
        <translation>Прерванную запись %1 не удалось завершить (%2); она оставлена как есть.</translation>
    </message>
    <message>
        <source>Starting file writer</source>
        <translation>Запуск записи в файл</translation>
    </message>
    <message>
        <source>Closing MP4 Muxer</source>
        <translation>Закрытие мультиплексора MP4</translation>
    </message>
    <message>
        <source>The recording could not be written to %1 (is the disk full?). The broadcast goes on.</source>
        <translation>Не удалось записать запись в %1 (диск заполнен?). Трансляция продолжается.</translation>
    </message>
    <message>
        <source>Closing file writer</source>
        <translation>Завершение записи в файл</translation>
    </message>
    <message>
        <source>Initialize Muxer</source>
        <translation>Подготовка мультиплексора</translation>
    </message>
    <message>
        <source>Connection to</source>
        <translation>Подключение к</translation>
    </message>
    <message>
        <source>server</source>
        <translation>серверу</translation>
    </message>
    <message>
        <source>Waiting to publish stream %1 sec</source>
        <translation>Ожидание публикации потока %1 с</translation>
    </message>
    <message>
        <source>Disconnection [</source>
        <translation>Отключение [</translation>
    </message>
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
    <message>
        <source>BROADCAST</source>
        <translation>ЭФИР</translation>
    </message>
    <message>
        <source>CHAT</source>
        <translation>ЧАТ</translation>
    </message>
    <message>
        <source>PROMOTE</source>
        <translation>РЕКЛАМА</translation>
    </message>
    <message>
        <source>PLAYER</source>
        <translation>ПЛЕЕР</translation>
    </message>
    <message>
        <source>GO LIVE</source>
        <translation>В ЭФИР</translation>
    </message>
    <message>
        <source>Start live broadcast</source>
        <translation>Начать прямую трансляцию</translation>
    </message>
    <message>
        <source>Capture camera</source>
        <translation>Захват камеры</translation>
    </message>
    <message>
        <source>Capture desktop</source>
        <translation>Захват рабочего стола</translation>
    </message>
    <message>
        <source>Capture game</source>
        <translation>Захват игры</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Input Source</source>
        <translation>Источник</translation>
    </message>
    <message>
        <source>SIGN OUT</source>
        <translation>ВЫЙТИ</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Выйти из учётной записи</translation>
    </message>
    <message>
        <source>Channel list</source>
        <translation>Список каналов</translation>
    </message>
    <message>
        <source>Video Source</source>
        <translation>Источник видео</translation>
    </message>
    <message>
        <source>Find out more about certified devices</source>
        <translation>Подробнее о сертифицированных устройствах</translation>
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
    <name>PreviewWindow</name>
    <message>
        <source>Left-click to toggle big preview</source>
        <translation>Щелчок левой кнопкой — большой предпросмотр</translation>
    </message>
    <message>
        <source>Left-click to toggle small preview, Right-click to toggle full screen</source>
        <translation>Щелчок левой кнопкой — малый предпросмотр, правой — во весь экран</translation>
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
    <name>SettingsCommander</name>
    <message>
        <source>OpenGl</source>
        <translation>OpenGL</translation>
    </message>
    <message>
        <source>Software</source>
        <translation>Программно</translation>
    </message>
    <message>
        <source>Simple</source>
        <translation>Упрощённо</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>Left and right</source>
        <translation>Слева и справа</translation>
    </message>
    <message>
        <source>Top and bottom</source>
        <translation>Сверху и снизу</translation>
    </message>
    <message>
        <source>Right and left</source>
        <translation>Справа и слева</translation>
    </message>
    <message>
        <source>Bottom and top</source>
        <translation>Снизу и сверху</translation>
    </message>
    <message>
        <source>default</source>
        <translation>по умолчанию</translation>
    </message>
    <message>
        <source>Find out more about how to stream in 3D with Marendowle</source>
        <translation>Подробнее о 3D-трансляциях с Marendowle</translation>
    </message>
    <message>
        <source>Show About window</source>
        <translation>Показать окно «О программе»</translation>
    </message>
    <message>
        <source>CONFIGURE CHANNEL</source>
        <translation>НАСТРОИТЬ КАНАЛ</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>СОХРАНИТЬ</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Свойства</translation>
    </message>
    <message>
        <source>Cropping</source>
        <translation>Кадр</translation>
    </message>
    <message>
        <source>Inputs...</source>
        <translation>Входы...</translation>
    </message>
    <message>
        <source>COPY SOURCE SIZE</source>
        <translation>РАЗМЕР ИСТОЧНИКА</translation>
    </message>
    <message>
        <source>Save Logs</source>
        <translation>Сохранить журналы</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Загрузить</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Убрать</translation>
    </message>
    <message>
        <source>Clear cache</source>
        <translation>Очистить кэш</translation>
    </message>
    <message>
        <source>A click on it will open the mixer (before broadcasting)</source>
        <translation>Щелчок открывает микшер (до начала трансляции)</translation>
    </message>
    <message>
        <source>Choose Location</source>
        <translation>Выбрать папку</translation>
    </message>
    <message>
        <source>Automatically go live when broadcasting</source>
        <translation>Сразу выходить в эфир при трансляции</translation>
    </message>
    <message>
        <source>Automatically add recordings to on-demand library</source>
        <translation>Добавлять записи в библиотеку по запросу</translation>
    </message>
    <message>
        <source>Automatically add recordings to auto-pilot</source>
        <translation>Добавлять записи в автопилот</translation>
    </message>
    <message>
        <source>Record my live streams</source>
        <translation>Записывать мои трансляции</translation>
    </message>
    <message>
        <source>Show in </source>
        <translation>Показывать в </translation>
    </message>
    <message>
        <source>Remove delay from stream</source>
        <translation>Убрать задержку из потока</translation>
    </message>
    <message>
        <source>Allow spiking</source>
        <translation>Разрешить всплески</translation>
    </message>
    <message>
        <source>Higher quality but requires more bandwidth</source>
        <translation>Выше качество, но нужна большая скорость</translation>
    </message>
    <message>
        <source>Lock Ratio</source>
        <translation>Пропорции</translation>
    </message>
    <message>
        <source>Crop source to match</source>
        <translation>Обрезать источник</translation>
    </message>
    <message>
        <source>Auto crop source to match output aspect ratio</source>
        <translation>Обрезать источник под соотношение сторон вывода</translation>
    </message>
    <message>
        <source>Device rate</source>
        <translation>Как у устройства</translation>
    </message>
    <message>
        <source>Show Color Correction window</source>
        <translation>Показывать окно цветокоррекции</translation>
    </message>
    <message>
        <source>Use log server</source>
        <translation>Сервер журналов</translation>
    </message>
    <message>
        <source>Show mouse</source>
        <translation>Показывать мышь</translation>
    </message>
    <message>
        <source>Show preview</source>
        <translation>Предпросмотр</translation>
    </message>
    <message>
        <source>Separate window</source>
        <translation>В отдельном окне</translation>
    </message>
    <message>
        <source>Highlight mouse</source>
        <translation>Подсветка мыши</translation>
    </message>
    <message>
        <source>Minimize window when broadcasting</source>
        <translation>Сворачивать окно во время трансляции</translation>
    </message>
    <message>
        <source>Use hardware acceleration</source>
        <translation>Аппаратное ускорение</translation>
    </message>
    <message>
        <source>Don&apos;t show me any more quality suggestions</source>
        <translation>Больше не показывать советы о качестве</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Save video to file</source>
        <translation>Запись в файл</translation>
    </message>
    <message>
        <source>Only record highest quality</source>
        <translation>Записывать только лучшее качество</translation>
    </message>
    <message>
        <source>Start capture 2nd monitor</source>
        <translation>Захват со 2-го монитора</translation>
    </message>
    <message>
        <source>Restart steam every</source>
        <translation>Перезапуск каждые</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Без звука</translation>
    </message>
    <message>
        <source>Screen Audio</source>
        <translation>Звук экрана</translation>
    </message>
    <message>
        <source>Auto mix</source>
        <translation>Автомикс</translation>
    </message>
    <message>
        <source>Adjust recording volume automatically</source>
        <translation>Подбирать громкость записи автоматически</translation>
    </message>
    <message>
        <source>Slow mode</source>
        <translation>Медленный режим</translation>
    </message>
    <message>
        <source>Enable 3D Live streaming using red/cyan glasses</source>
        <translation>3D-трансляция для красно-голубых очков</translation>
    </message>
    <message>
        <source>This option converts your video input from side by side 3D to anaglyth 3D (red/cyan glasses)</source>
        <translation>Превращает стереопару «бок о бок» в анаглиф (красно-голубые очки)</translation>
    </message>
    <message>
        <source>Video source device</source>
        <translation>Устройство-источник видео</translation>
    </message>
    <message>
        <source>Left and right channel positions</source>
        <translation>Положение левого и правого кадров</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>Эфир</translation>
    </message>
    <message>
        <source>On-demand</source>
        <translation>По запросу</translation>
    </message>
    <message>
        <source>Auto-pilot</source>
        <translation>Автопилот</translation>
    </message>
    <message>
        <source>Auto-record</source>
        <translation>Автозапись</translation>
    </message>
    <message>
        <source>Mobile stream</source>
        <translation>Мобильный поток</translation>
    </message>
    <message>
        <source>Enable anti-lag</source>
        <translation>Без задержки</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Источник</translation>
    </message>
    <message>
        <source>Encoder</source>
        <translation>Кодировщик</translation>
    </message>
    <message>
        <source>Output Resolution</source>
        <translation>Разрешение</translation>
    </message>
    <message>
        <source>Output Aspect Ratio</source>
        <translation>Пропорции кадра</translation>
    </message>
    <message>
        <source>Target frame rate</source>
        <translation>Частота кадров</translation>
    </message>
    <message>
        <source>Target bitrate</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>Keyframe intervals</source>
        <translation>Ключевые кадры</translation>
    </message>
    <message>
        <source>px</source>
        <translation>пк</translation>
    </message>
    <message>
        <source>fps</source>
        <translation>к/с</translation>
    </message>
    <message>
        <source>kbps</source>
        <translation>кбит</translation>
    </message>
    <message>
        <source>Sampling rate</source>
        <translation>Дискретизация</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>Open Audio Mixer</source>
        <translation>Открыть микшер</translation>
    </message>
    <message>
        <source>Background:</source>
        <translation>Фон:</translation>
    </message>
    <message>
        <source>Effect render method</source>
        <translation>Отрисовка эффектов</translation>
    </message>
    <message>
        <source>PREVIEW</source>
        <translation>ОБРАЗЕЦ</translation>
    </message>
    <message>
        <source>px wide</source>
        <translation>пк</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>ч</translation>
    </message>
    <message>
        <source>Broadcast Start</source>
        <translation>Начать эфир</translation>
    </message>
    <message>
        <source>Broadcast Stop</source>
        <translation>Остановить эфир</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Крупнее</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Мельче</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Камера</translation>
    </message>
    <message>
        <source>3D mix</source>
        <translation>3D-микс</translation>
    </message>
    <message>
        <source>2D mix</source>
        <translation>2D-микс</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>Захват</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Свернуть</translation>
    </message>
    <message>
        <source>Green Brackets</source>
        <translation>Зелёная рамка</translation>
    </message>
    <message>
        <source>VIDEO</source>
        <translation>ВИДЕО</translation>
    </message>
    <message>
        <source>AUDIO</source>
        <translation>ЗВУК</translation>
    </message>
    <message>
        <source>DESKTOP</source>
        <translation>ЭКРАН</translation>
    </message>
    <message>
        <source>HOTKEYS</source>
        <translation>КЛАВИШИ</translation>
    </message>
    <message>
        <source>3D LIVE</source>
        <translation>3D-ЭФИР</translation>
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
