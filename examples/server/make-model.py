#!/usr/bin/env python3
"""Writes the sample data model (model.json) and the equipment list
(reports/equipment.html) of the demo data root. The "DMS results" report
itself is written by `tavhost --root examples/server --write-report`."""

import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

SUBSTATIONS = [
    ("PS01", "ПС 110/10 кВ «Северная»"),
    ("PS02", "ПС 110/10 кВ «Заречная»"),
    ("PS03", "ПС 35/10 кВ «Луговая»"),
    ("PS04", "ПС 110/10 кВ «Промзона»"),
    ("PS05", "ПС 35/10 кВ «Сосновка»"),
    ("PS06", "ПС 110/10 кВ «Центральная»"),
]
FEEDER_NAMES = ["Школа", "Водозабор", "Котельная", "Микрорайон-1", "Микрорайон-2", "Птицефабрика",
                "Больница", "Насосная", "Ж/д станция", "Промбаза", "Очистные", "Торговый центр"]

# (code, name, unit, nominal, spread, decimals, low, high)
FEEDER_MEAS = [
    ("IA", "Ток фазы A", "А", 180.0, 0.12, 1, 0.0, 400.0),
    ("IB", "Ток фазы B", "А", 176.0, 0.12, 1, 0.0, 400.0),
    ("IC", "Ток фазы C", "А", 183.0, 0.12, 1, 0.0, 400.0),
    ("U", "Напряжение линейное", "кВ", 10.4, 0.045, 2, 9.5, 10.7),
    ("P", "Активная мощность", "МВт", 3.1, 0.15, 2, 0.0, 6.5),
    ("Q", "Реактивная мощность", "Мвар", 1.2, 0.2, 2, -2.0, 3.0),
    ("COS", "Коэффициент мощности", "", 0.93, 0.03, 3, 0.85, 1.0),
]
TRANSFORMER_MEAS = [
    ("UHV", "Напряжение ВН", "кВ", 115.0, 0.02, 1, 104.0, 126.0),
    ("ULV", "Напряжение НН", "кВ", 10.5, 0.02, 2, 9.5, 10.7),
    ("LOAD", "Загрузка", "%", 62.0, 0.25, 1, 0.0, 100.0),
    ("TOIL", "Температура масла", "°C", 58.0, 0.1, 1, -40.0, 85.0),
]


def main():
    objects = []
    equipment_rows = []
    loc = 10001
    for ps_code, ps_name in SUBSTATIONS:
        feeders = 6
        for t in (1, 2):
            eq_key = f"EQ.{ps_code}.T{t}"
            section = f"{ps_name} — трансформатор Т{t}"
            meas_keys = []
            for code, name, unit, nominal, spread, dec, low, high in TRANSFORMER_MEAS:
                key = f"MEAS.{ps_code}.T{t}.{code}"
                meas_keys.append(key)
                objects.append({
                    "key": key, "class": "Tbl_Meas", "name": f"Т{t} {name}", "locId": loc,
                    "fields": {"unit": unit, "equipment": eq_key},
                    "params": [["locId", loc], ["name", f"{ps_name}, Т{t} {name}"], ["unit", unit],
                               ["mode", "manual"], ["low", low], ["high", high]],
                    "hint": (f'<ObjectHint><Object KeyLink="{key}" name="Т{t} {name}" unit="{unit}">'
                             f'<Object KeyLink="{eq_key}"/></Object></ObjectHint>'),
                    "links": [{"target": "reports/equipment.html", "text": "Ведомость оборудования"},
                              {"target": f"forms/{ps_code}-T{t}.frm", "text": "Однолинейная схема"}],
                    "report": {"section": section, "unit": unit, "value": nominal, "spread": spread,
                               "decimals": dec, "low": low, "high": high},
                })
                loc += 1
            objects.append({
                "key": eq_key, "class": "Tbl_Transformer", "name": f"{ps_name}: трансформатор Т{t}",
                "fields": {"substation": ps_name, "power": "16 МВА", "voltage": "110/10 кВ"},
                "hint": (f'<ObjectHint><Object KeyLink="{eq_key}" name="Трансформатор Т{t}">'
                         + "".join(f'<Object KeyLink="{k}"/>' for k in meas_keys)
                         + '</Object></ObjectHint>'),
                "links": [{"target": "reports/dms-results.html", "text": "Результаты DMS"}],
            })
            equipment_rows.append((eq_key, f"Трансформатор Т{t}", ps_name, "16 МВА, 110/10 кВ", None))
        for f in range(1, feeders + 1):
            feeder = FEEDER_NAMES[(f - 1 + SUBSTATIONS.index((ps_code, ps_name)) * 2) % len(FEEDER_NAMES)]
            eq_key = f"EQ.{ps_code}.Q{f:02d}"
            sig_key = f"SIG.{ps_code}.Q{f:02d}.POS"
            section = f"{ps_name} — фидер 10 кВ №{f} «{feeder}»"
            meas_keys = []
            for code, name, unit, nominal, spread, dec, low, high in FEEDER_MEAS:
                key = f"MEAS.{ps_code}.F{f:02d}.{code}"
                meas_keys.append(key)
                objects.append({
                    "key": key, "class": "Tbl_Meas", "name": f"Ф{f} {name}", "locId": loc,
                    "fields": {"unit": unit, "equipment": eq_key},
                    "params": [["locId", loc], ["name", f"{ps_name}, фидер {f}, {name}"], ["unit", unit],
                               ["mode", "auto" if code == "COS" else "manual"], ["low", low], ["high", high]],
                    "hint": (f'<ObjectHint><Object KeyLink="{key}" name="Ф{f} {name}" unit="{unit}">'
                             f'<Object KeyLink="{eq_key}"/><Object KeyLink="{sig_key}"/></Object></ObjectHint>'),
                    "links": [{"target": "reports/equipment.html", "text": "Ведомость оборудования"},
                              {"target": f"forms/{ps_code}-F{f:02d}.frm", "text": "Схема фидера"},
                              {"target": "reports/dms-results.html", "text": "Результаты DMS"}],
                    "report": {"section": section, "unit": unit, "value": nominal * (0.8 + 0.05 * f)
                               if unit in ("А", "МВт", "Мвар") else nominal,
                               "spread": spread, "decimals": dec, "low": low, "high": high},
                })
                loc += 1
            objects.append({
                "key": eq_key, "class": "Tbl_Breaker", "name": f"{ps_name}: выключатель Q{f} «{feeder}»",
                "fields": {"substation": ps_name, "voltage": "10 кВ", "type": "ВВ/TEL-10"},
                "hint": (f'<ObjectHint><Object KeyLink="{eq_key}" name="Выключатель Q{f}">'
                         f'<Object KeyLink="{sig_key}"/>'
                         + "".join(f'<Object KeyLink="{k}"/>' for k in meas_keys[:3])
                         + '</Object></ObjectHint>'),
                "links": [{"target": f"forms/{ps_code}-F{f:02d}.frm", "text": "Схема фидера"}],
            })
            objects.append({
                "key": sig_key, "class": "Tbl_Signal", "name": f"Положение выключателя Q{f} «{feeder}»",
                "fields": {"states": "отключён/включён", "equipment": eq_key},
                "hint": (f'<ObjectHint><Object KeyLink="{sig_key}" name="Положение Q{f}">'
                         f'<Object KeyLink="{eq_key}"/></Object></ObjectHint>'),
            })
            equipment_rows.append((eq_key, f"Выключатель Q{f} «{feeder}»", ps_name, "10 кВ, вакуумный", sig_key))

    tables = {
        "Tables": {
            "fields": ["KeyLink", "nameLat", "name", "parent"],
            "records": [
                {"KeyLink": "TBL.MEAS", "nameLat": "Tbl_Meas", "name": "Измерения", "parent": "$Tbl_Meas"},
                {"KeyLink": "TBL.SIGNAL", "nameLat": "Tbl_Signal", "name": "Сигналы", "parent": "$Tbl_Signal"},
                {"KeyLink": "TBL.BREAKER", "nameLat": "Tbl_Breaker", "name": "Выключатели",
                 "parent": "$Tbl_Equipment"},
                {"KeyLink": "TBL.TRANSFORMER", "nameLat": "Tbl_Transformer", "name": "Трансформаторы",
                 "parent": "$Tbl_Equipment"},
            ],
        },
        "Fields": {
            "fields": ["KeyLink", "TablesKey", "nameLat", "name", "type"],
            "records": [],
        },
    }
    field_defs = {
        "TBL.MEAS": [("name", "Наименование", "text"), ("locId", "Код места", "int"),
                     ("unit", "Единица измерения", "text"), ("equipment", "Оборудование", "text")],
        "TBL.SIGNAL": [("name", "Наименование", "text"), ("states", "Состояния", "text"),
                       ("equipment", "Оборудование", "text")],
        "TBL.BREAKER": [("name", "Наименование", "text"), ("substation", "Подстанция", "text"),
                        ("voltage", "Класс напряжения", "text"), ("type", "Тип", "text")],
        "TBL.TRANSFORMER": [("name", "Наименование", "text"), ("substation", "Подстанция", "text"),
                            ("power", "Мощность", "text"), ("voltage", "Напряжения", "text")],
    }
    n = 1
    for tkey, fields in field_defs.items():
        for lat, name, typ in fields:
            tables["Fields"]["records"].append(
                {"KeyLink": f"FLD.{n:03d}", "TablesKey": tkey, "nameLat": lat, "name": name, "type": typ})
            n += 1

    model = {"tables": tables, "objects": objects}
    with open(os.path.join(HERE, "model.json"), "w", encoding="utf-8") as f:
        json.dump(model, f, ensure_ascii=False, indent=1)
        f.write("\n")

    rows = []
    for i, (key, name, ps, data, sig) in enumerate(equipment_rows, 1):
        sig_cell = f'<a href="keylink={sig}">положение</a>' if sig else "—"
        rows.append(f'<tr><td align="right">{i}</td><td>{ps}</td><td><a href="keylink={key}">{name}</a></td>'
                    f'<td>{data}</td><td align="center">{sig_cell}</td></tr>')
    html = ("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Ведомость оборудования</title>\n"
            "</head>\n<body>\n<h2>Ведомость оборудования</h2>\n"
            f"<p>Подстанций: {len(SUBSTATIONS)} &nbsp; Единиц оборудования: {len(equipment_rows)}</p>\n"
            "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n"
            "<tr bgcolor=\"#c5d3e6\"><th>№</th><th>Подстанция</th><th>Оборудование</th><th>Данные</th>"
            "<th>Сигнал</th></tr>\n" + "\n".join(rows) +
            "\n</table>\n<p><a href=\"keylink=EQ.PS01.T1\">Трансформатор Т1 ПС «Северная»</a> — пример "
            "ключевой ссылки в тексте.</p>\n</body>\n</html>\n")
    with open(os.path.join(HERE, "reports", "equipment.html"), "w", encoding="utf-8") as f:
        f.write(html)
    print(f"{len(objects)} objects, {sum(1 for o in objects if 'report' in o)} report measurements")


if __name__ == "__main__":
    main()
