<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>CPopKeyLinkPassport</name>
    <message>
        <source>Паспорт свойств</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Свойства</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Паспортные данные</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CTavAllLinksDialog</name>
    <message>
        <source>Все ссылки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Найти ссылку по части названия</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ссылок: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Показано %1 из %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CTavViewHtml</name>
    <message>
        <source>Отображение результатов DMS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Html File</source>
        <translation>Открыть Html-файл</translation>
    </message>
    <message>
        <source>Html Files (*.html)</source>
        <translation>Html-файлы (*.html)</translation>
    </message>
    <message>
        <source>Save to Html File</source>
        <translation>Сохранить в Html-файл</translation>
    </message>
    <message>
        <source>Загрузить локальный Html-документ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранить Html-документ на локальной машине</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Очистить экран</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Автоматическое обновление (Ctrl+A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Перезагрузить серверный файл (F5)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Предпросмотр и печать (Ctrl+P)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Найти</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Текст для поиска (Ctrl+F)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Найти следующее (F3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Найти предыдущее (Shift+F3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Серверный документ не загружен: обновлять нечего</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Все ссылки (%1)…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TimeIntervalDialog</name>
    <message>
        <source>Применить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Конец периода</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Начало периода</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Период просмотра</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
