-- Memo, wide memo and BLOB values through SELECT expressions and result
-- columns, INSERT ... SELECT and UPDATE: every byte kept, no terminator added.
-- args: --marks --header
-- exit: 0
create table memory t (id integer, m memo, w widememo, b blob, v varchar(10));
insert into memory t values (1, 'abc', 'wxyz', toblob('QUJD', mime64), 'vv');
insert into memory t values (2, null, null, toblob('AAA=', mime64), null);
select id, m, upper(m) as u, m || 'x' as mx, 'q' || m as qm, m || m as mm, v || m as vm, length(m) as lm, b from memory t order by id;
select id, w, upper(w) as u, w || 'k' as wk, w || m as wm, m || w as mw, w || w as ww, length(w) as lw from memory t order by id;
select length(b) as lb, toblob('QUJD', mime64) as x, toblob('AAA=', mime64) as z from memory t where id = 1;
select m, w, b from memory t order by id;
select substring(m, 2, 2) as sm, substring(w from 2) as sw, trim(m) as tm from memory t order by id;
select b from memory t where id = 2;
-- Copies into BLOB and memo columns keep the bytes as they stand.
create table memory c (id integer, b blob, m memo, w widememo);
insert into memory c (id, b, m, w) select id, m || 'x', m || 'x', w || 'x' from memory t;
insert into memory c (id, b, m, w) select id + 10, b, m, w from memory t;
insert into memory c (id, b) select id + 20, toblob('QUJD', mime64) from memory t;
insert into memory c (id, b) select id + 30, w from memory t;
select id, b, m, w, length(m) as lm, length(w) as lw from memory c order by id;
insert into memory c (id, b) select id + 40, m from memory c where id = 1;
select id, b from memory c where id = 41;
update memory t set m = m || 'x', w = w || 'y' where id = 1;
update memory t set m = m || 'x', w = w || 'y' where id = 1;
select id, m, w, length(m) as lm, length(w) as lw from memory t order by id;
insert into memory c (id, b) select id + 50, m from memory t where id = 1;
select id, b from memory c where id = 51;
-- A wide text that stands at an odd place in a result record reads whole.
create table memory u (a varchar(2), w widevarchar(5));
insert into memory u values ('x', 'abc');
select w from memory u;
