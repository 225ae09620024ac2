// Every string table of the pages, by language code.
import en from './en.js';
import et from './et.js';
import de from './de.js';
import fi from './fi.js';
import es from './es.js';
import sv from './sv.js';
import lv from './lv.js';
import ja from './ja.js';
import zhCN from './zh-CN.js';
import ko from './ko.js';

export const TABLES = { en, et, de, fi, es, sv, lv, ja, 'zh-CN': zhCN, ko };
