-- Joins end to end: kinds, names, conditions, grouping over a join, errors.
-- args: --marks --header --load dbf={dir}dbf.dbf --load par={dir}par.dbf
-- exit: 1
select d.shif, pgroup, ob_pvalue, val from dbf d join par p on trim(d.shif) = trim(p.shif);
select d.shif, pgroup, val from dbf d, par p where d.shif = p.shif;
select pgroup, type, val from dbf d left join par p on d.shif = p.shif and p.val > 1;
select pgroup, type, val from dbf d right join par p on d.shif = p.shif where val < 4;
select pgroup, type from dbf d full join par p on d.pgroup = p.type;
select * from dbf d join par p on d.shif = p.shif;
select p.shif from dbf d join par p on d.shif = p.shif;
select pgroup, count(*) n, sum(val) s from dbf d join par p on d.shif = p.shif group by pgroup;
select count(*) n from dbf cross join par;
select shif from dbf join par on shif = par.shif;
select pgroup from dbf d join par p on d.ob_pvalue > p.val;
select pgroup from dbf d natural join (select type t from par) x;
select pgroup from dbf d join par p using (shif, nothing)
