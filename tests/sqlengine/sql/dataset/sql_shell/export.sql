-- A table exported as an SQL script: the script the tool prints after the
-- statements, and a table that does not exist.
-- args: --marks --export t --export nothing
-- exit: 1
create table t (id autoinc(integer, initialvalue -10, increment -1), name varchar(10) not null default 'x',
  amount currency default 1.5, day date, note memo, data blob blobcompressionalgorithm zlib,
  primary key pk_t (id desc));
create unique index by_name on t (name nocase);
insert into t (name, amount, day, note, data) values ('O''Brien', -12.25, TODATE('29.02.2024', 'dd.mm.yyyy'),
  'Сметка', TOBLOB('AAEC/w==', MIME64));
insert into t (name) values ('second');
